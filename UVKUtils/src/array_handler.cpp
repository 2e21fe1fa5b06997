#include "array_handler.h"

#include "kx/exception.h"
#include "value_text.h"

namespace lu {

bool ArrayHandler::accepts(const std::string& name, const std::string& typeWord) {
    return acceptsWord(name, typeWord, {"array"});
}

void ArrayHandler::handle(const std::string& name, const ValueList& values) {
    if (values.size() < 2)
        throw kx::ExtException("Wrong arguments number in 'array'.", __FILE__, __LINE__);
    if (values[0] != "array")
        return;
    kx::vector<float> floats;
    for (std::size_t i = 1; i < values.size(); ++i)
        floats.push_back(readFloat(values[i]));
    target_[name] = std::move(floats);
}

}  // namespace lu
