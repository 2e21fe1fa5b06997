// lu::PropertiesHandler: static model properties from the type words "float", "uint", "string", "vec2", "vec3"
// and "vec4", added by name to the property list given (replacing a property of the same name in place).
#pragma once

#include "func_handler.h"
#include "property_list.h"

namespace lu {

class PropertiesHandler : public FuncHandler {
public:
    explicit PropertiesHandler(model::PropertyList& target) : target_(target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const ValueList& values) override;

private:
    model::PropertyList& target_;
};

// The vector of the sub-list of `count` entries starting at `tag` (the tag word, then one text per component):
// "Wrong arguments number in '<word>'." unless count is the component count plus one. Entries read past the end
// of the list throw std::out_of_range.
template <class Vec>
Vec readVector(const ValueList& values, std::size_t tag, std::size_t count, const char* word);

}  // namespace lu
