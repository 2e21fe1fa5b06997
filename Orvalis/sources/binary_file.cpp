#include "binary_file.h"

#include "binary_io.h"

namespace io {

void IBinaryFileW::writeString(const std::string& text) {
    writeUInt32(*this, static_cast<std::uint32_t>(text.size()));
    write(text.data(), text.size());
}

const char* IBinaryFileR::readString() {
    const std::uint32_t length = readUInt32(*this);
    lastString_.assign(length, '\0');
    read(lastString_.data(), length);
    return lastString_.c_str();
}

}  // namespace io
