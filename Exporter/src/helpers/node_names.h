// Names that mark helper nodes as dummies.
#pragma once

namespace utils {

// False when the UTF-8 name, lower-cased, contains "dummy".
bool isNotDummyName(const char* name);

}  // namespace utils
