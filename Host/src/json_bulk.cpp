/*
 * BulkReader turns the parser's events for one mesh or transform list into vectors of Point3, Face
 * or TVFace, and refuses any other shape. start() resets it, then open_array, open_object, key,
 * number and close move depth_ and next_ through the list, item and corner levels. count_ counts
 * the numbers in the innermost bracket, seen_ the face fields met so far, and take() packs the
 * finished list.
 */
#include "json_bulk.h"

#include <algorithm>

#include "json_number.h"

namespace uvkhost {
namespace {

bool index_from(std::string_view text, DWORD& out) {
    long long n = 0;
    if (!whole_from(text, 0, 0xFFFFFFFF, n))
        return false;
    out = DWORD(n);
    return true;
}

}  // namespace

void BulkReader::start(BulkKind kind) {
    kind_ = kind;
    depth_ = 1;
    points_.clear();
    faces_.clear();
    mapFaces_.clear();
}

bool BulkReader::open_array() {
    // Items open arrays only in point and map-face lists; mesh faces are objects, whose corners
    // open at depth 2 once "verts" was the key.
    const bool item = depth_ == 1 && kind_ != BulkKind::mesh_faces;
    const bool corners = depth_ == 2 && next_ == Next::corners;
    if (!item && !corners)
        return false;
    ++depth_;
    count_ = 0;
    return true;
}

bool BulkReader::open_object() {
    if (depth_ != 1 || kind_ != BulkKind::mesh_faces)
        return false;
    depth_ = 2;
    seen_ = 0;
    face_ = Face();
    next_ = Next::key;
    return true;
}

unsigned face_field(std::string_view name) {
    return name == "verts"        ? face_verts
           : name == "smoothing"  ? face_smoothing
           : name == "materialId" ? face_material_id
                                  : 0;
}

bool BulkReader::key(std::string_view name) {
    const unsigned bit = face_field(name);
    // A name not among the three, a repeat, or a key while a value is awaited fails: "verts" twice
    // sets bit 1, then finds it set.
    if (next_ != Next::key || bit == 0 || (seen_ & bit))
        return false;
    seen_ |= bit;
    next_ = bit == face_verts ? Next::corners : bit == face_smoothing ? Next::smoothing : Next::material_id;
    return true;
}

bool BulkReader::number(std::string_view text) {
    long long n = 0;
    if (depth_ == 2 && next_ == Next::smoothing && whole_from(text, 0, 0xFFFFFFFF, n)) {
        face_.setSmGroup(DWORD(n));
        next_ = Next::key;
        return true;
    }
    if (depth_ == 2 && next_ == Next::material_id && whole_from(text, 0, 0xFFFF, n)) {
        face_.setMatID(MtlID(n));
        next_ = Next::key;
        return true;
    }
    const bool inList = (depth_ == 2 && kind_ != BulkKind::mesh_faces) || depth_ == 3;
    // A fourth number in a bracket fails, as does a bare number as a list item at depth 1.
    if (!inList || count_ == 3)
        return false;
    const bool read = kind_ == BulkKind::points ? float_from(text, point_[count_]) : index_from(text, corners_[count_]);
    ++count_;
    return read;
}

bool BulkReader::close() {
    // The switch sees depth_ before the decrement, so case 1 is the list's own closing bracket,
    // which leaves depth_ at 0 and reading() false.
    switch (depth_--) {
    case 1:
        return true;
    case 2:
        if (kind_ == BulkKind::points && count_ == 3) {
            points_.emplace_back(point_[0], point_[1], point_[2]);
            return true;
        }
        if (kind_ == BulkKind::map_faces && count_ == 3) {
            mapFaces_.push_back(TVFace{{corners_[0], corners_[1], corners_[2]}});
            return true;
        }
        // A face closes only with "verts" given and no value pending; a missing smoothing or
        // material ID keeps the Face() default.
        if (kind_ == BulkKind::mesh_faces && next_ == Next::key && (seen_ & face_verts)) {
            faces_.push_back(face_);
            return true;
        }
        return false;
    default:
        if (count_ != 3)
            return false;
        face_.setVerts(corners_[0], corners_[1], corners_[2]);
        next_ = Next::key;
        return true;
    }
}

JsonBulk BulkReader::take() const {
    // Stays 0 for an empty list, so checking corners against the vertex count needs no second
    // pass.
    DWORD largest = 0;
    switch (kind_) {
    case BulkKind::points:
        return {points_};
    case BulkKind::mesh_faces:
        for (const Face& face : faces_)
            largest = std::max({largest, face.v[0], face.v[1], face.v[2]});
        return {faces_, largest};
    case BulkKind::map_faces:
        break;
    }
    for (const TVFace& face : mapFaces_)
        largest = std::max({largest, face.t[0], face.t[1], face.t[2]});
    return {mapFaces_, largest};
}

}  // namespace uvkhost
