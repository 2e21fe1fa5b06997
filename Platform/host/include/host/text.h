// Text of the stand-in host's own messages and files: UTF-16 host text to and from UTF-8. Ill-formed input
// (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "host/types.h"

namespace hoststub {

HOSTSTUB_API std::string to_utf8(std::u16string_view text);
HOSTSTUB_API MSTR from_utf8(std::string_view text);

}  // namespace hoststub
