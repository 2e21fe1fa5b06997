/*
 * Case-insensitive test for "dummy"; e.g. "Box_DUMMY01" gives false.
 */
#include "helpers/node_names.h"

#include <string>

#include "kx/utf8.h"

namespace utils {

bool isNotDummyName(const char* name) { return utf8_tolower(name).find("dummy") == std::string::npos; }

}  // namespace utils
