// The long lists of a scene file's meshes (vertices, faces, texture vertices and faces) and its nodes'
// transforms, read straight into host types while the text is parsed: the tree then holds one value for such a
// list, not one per number. Only lists of the plain form are read this way; a list in any other form (a "0x..."
// whole number, a field of another name, a number out of range, a text) is refused, and the file is read again
// as generic values, whose readers then name the fault exactly as they always do.
#pragma once

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "host/mesh.h"

namespace uvkhost {

// `[[x, y, z]...]` (vertices, or a transform's rows);
// `[{"verts": [a, b, c], "smoothing": bits, "materialId": n}...]`; `[[a, b, c]...]`.
enum class BulkKind { points, mesh_faces, map_faces };
// The levels of arrays and objects inside such a list: its items, and a face's corners.
inline constexpr std::size_t levels_inside(BulkKind kind) { return kind == BulkKind::mesh_faces ? 2 : 1; }

struct JsonBulk {
    std::variant<std::vector<Point3>, std::vector<Face>, std::vector<TVFace>> items;
    // Faces: the largest index of their corners (0 when there are none), so that checking the corners against
    // the vertices needs no second pass over millions of faces.
    DWORD largestCorner = 0;
};

// A face's fields in a list read whole, one bit each, so that a field given twice shows; 0 for any other name.
// The events and the text reader both take their names from here.
inline constexpr unsigned face_verts = 1, face_smoothing = 2, face_material_id = 4;
unsigned face_field(std::string_view name);

// Takes the parser's events from just after the list's opening bracket to its closing one. Each event answers
// false when the list is not of the plain form. Indices are not checked against any count here: the mesh reader
// does that, in the order the generic reader would. One reader serves every list of a file in turn, so its
// buffers are grown once and each list is kept at its exact size.
class BulkReader {
public:
    void start(BulkKind kind);

    bool open_array();
    bool open_object();
    bool key(std::string_view name);
    bool number(std::string_view text);
    bool close();
    // Any other value: a text, true, false or null.
    bool other() { return false; }

    // Reads the list just started whole from `text`, which begins at its opening bracket: answers the length of
    // its text, closing bracket included, or 0 when `text` does not hold it in the plain way a scene writer writes
    // it, and the events are to read it. Either way the list stays open until close(). It takes exactly the lists
    // the events take, to the same values.
    std::size_t read_whole(std::string_view text);

    // A list was started and its closing bracket not yet met.
    bool reading() const { return depth_ > 0; }
    // A list was started and nothing of it read yet.
    bool just_started() const { return depth_ == 1 && points_.empty() && faces_.empty() && mapFaces_.empty(); }
    // The list whose closing bracket was just met.
    JsonBulk take() const;

private:
    enum class Next { item, corners, smoothing, material_id, key };

    BulkKind kind_ = BulkKind::points;
    std::vector<Point3> points_;
    std::vector<Face> faces_;
    std::vector<TVFace> mapFaces_;
    int depth_ = 0;  // 1 inside the list, 2 inside an item, 3 inside a face's corners; 0 outside
    int count_ = 0;  // numbers of the innermost [...] so far
    unsigned seen_ = 0;  // a face's fields so far, one bit each
    Next next_ = Next::item;
    float point_[3] = {};
    DWORD corners_[3] = {};
    Face face_;
};

}  // namespace uvkhost
