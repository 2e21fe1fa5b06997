#include "string_collecting_file.h"

#include "binary_io.h"

namespace model {

void StringCollectingFileW::writeString(const std::string& text) {
    io::writeUInt32(*this, strings_.indexOf(text.c_str()));
}

}  // namespace model
