// What a plug-in sees of a path the user typed: its absolute drive form ("C:\...").
#pragma once

#include <string>

#include "host/types.h"

namespace uvkhost {

MSTR drive_form(const std::string& posix);

}  // namespace uvkhost
