#include "kxvfs/read_error.h"

#include <zlib.h>
#include <zstd.h>

namespace kx {

ReadFormatError::ReadFormatError() : ReadError("Not enough input data") {}

ZstdError::ZstdError(std::size_t code) : ReadError(ZSTD_getErrorName(code)), code_(code) {}

ZlibError::ZlibError(std::int32_t code, const char* stream_message)
    : ReadError(stream_message ? stream_message : zError(code)), code_(code) {}

}  // namespace kx
