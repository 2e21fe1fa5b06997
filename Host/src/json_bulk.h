// The long lists of a scene file's meshes (vertices, faces, texture vertices and faces), read straight into the
// host's mesh types while the text is parsed: the tree then holds one value for such a list, not one per number.
// Only lists of the plain form are read this way; a list in any other form (a "0x..." whole number, a field of
// another name, a number out of range, a text) is refused, and the caller reads the file again as generic values,
// whose readers then name the fault exactly as they always do.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "host/mesh.h"

namespace uvkhost {

// `[[x, y, z]...]`; `[{"verts": [a, b, c], "smoothing": bits, "materialId": n}...]`; `[[a, b, c]...]`.
enum class BulkKind { points, mesh_faces, map_faces };

struct JsonBulk {
    std::variant<std::vector<Point3>, std::vector<Face>, std::vector<TVFace>> items;
};

// Takes the parser's events from just after the list's opening bracket to its closing one. Each event answers
// false when the list is not of the plain form. Indices are not checked against any count here: the mesh reader
// does that, in the order the generic reader would.
class BulkReader {
public:
    explicit BulkReader(BulkKind kind);

    bool open_array();
    bool open_object();
    bool key(std::string_view name);
    bool number(std::string_view text);
    bool close();
    // Any other value: a text, true, false or null.
    bool other() { return false; }

    // The list's closing bracket was met.
    bool done() const { return depth_ == 0; }
    JsonBulk take();

private:
    enum class Next { item, corners, corner, smoothing, material_id, key };

    BulkKind kind_;
    JsonBulk bulk_;
    int depth_ = 1;  // 1 inside the list, 2 inside an item, 3 inside a face's corners
    int count_ = 0;  // numbers of the innermost [...] so far
    unsigned seen_ = 0;  // a face's fields so far, one bit each
    Next next_ = Next::item;
    float point_[3] = {};
    DWORD corners_[3] = {};
    Face face_;
};

}  // namespace uvkhost
