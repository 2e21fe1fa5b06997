// The one definition of the stb_sprintf engine in the core; everything else includes the header only.
// Its word-at-a-time copies would read and write misaligned memory, which is undefined behaviour.
#define STB_SPRINTF_NOUNALIGNED
#define STB_SPRINTF_IMPLEMENTATION
#include <stb/stb_sprintf.h>
