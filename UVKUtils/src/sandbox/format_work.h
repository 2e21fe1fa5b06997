// What string.format's loop (lstrlib.c:str_format) will do for the format and the arguments on the stack, read as
// the library reads them, before it runs:
//   while (strfrmt < strfrmt_end): a byte added (a literal or "%%"), or a directive: the next argument (none left:
//   an error), scanformat (up to 5 flags, 2 digits of width, 2 of precision, else an error), then by its letter: a
//   number written by sprintf into 512 bytes (c d i o u x X e E f g G); %q each byte of the string (a number is
//   first made a string) added one at a time, up to 4 for one; %s the string (likewise) added whole when it has 100
//   bytes or more and the directive no precision, else through sprintf; any other letter an error.
// Each directive costs its pass whatever it writes, a number what printf's writing of it costs (number_text.h), a
// byte added one at a time its pass. The walk ends where the library raises, and once its work passes `limit`.
#pragma once

#include <cstddef>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

struct FormatPlan {
    // Work in units, beside the buffer the result is built in.
    double work = 0;
    // The bytes the result holds, at most.
    std::size_t written = 0;
};

FormatPlan planFormat(lua_State* L, double limit);

}  // namespace lu::sandbox
