// The tokens of a Lua source, as a measure of what compiling it costs. The compiler's work on one token may walk
// lists and tables that grow with the source (the jumps of an if-elseif chain, the constants met so far), so a
// source is weighed by its tokens rather than its bytes: a long string is one token and a comment none. The count
// follows Lua 5.1's lexical rules closely enough to bound the compiler's from above: every operator character
// counts as a token of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kx/containers.h"

namespace lu::sandbox {

// The tokens that start in each piece of `pieceSize` bytes of the source, in order.
kx::vector<std::uint32_t> countTokensPerPiece(std::string_view source, std::size_t pieceSize);

}  // namespace lu::sandbox
