// The check of a scene file's JSON text before any tree of it is built: valid syntax (comments allowed, strings
// valid UTF-8), arrays and objects nested at most max_json_depth deep, and no NUL character in a string or a field
// name (the tree keeps them as C strings, which would cut the text there). Throws SceneFileError naming the JSON
// path of the first fault.
#pragma once

#include <cstddef>
#include <string_view>

namespace uvkhost {

// Deep enough for nodes and sub-materials nested about 5,000 levels; the tree's own release recurses per level.
inline constexpr std::size_t max_json_depth = 10000;

void check_json(std::string_view text);

}  // namespace uvkhost
