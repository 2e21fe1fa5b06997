// A JSON tree as text, for comparing two trees value for value: kinds, texts, keys and the mesh lists read whole.
#pragma once

#include <charconv>
#include <string>
#include <variant>
#include <vector>

#include "json_tree.h"

namespace uvkhost::testing {

template <class T>
void put_number(std::string& out, T n) {
    char buffer[64];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
    out += ' ';
}

// Every value of a tree as text: kinds, texts, keys and the mesh lists read whole. Nesting is walked with a stack,
// so a deep tree needs no deep recursion.
inline std::string tree_text(const uvkhost::JsonTree* tree) {
    if (!tree)
        return "(no tree)";
    std::string out;
    struct Frame {
        const uvkhost::JsonValue* value;
        std::size_t next;
    };
    std::vector<Frame> open;
    const auto add = [&](const uvkhost::JsonValue& v) {
        switch (v.kind) {
        case uvkhost::JsonValue::Kind::null:
            out += "null ";
            return;
        case uvkhost::JsonValue::Kind::boolean:
            out += v.truth ? "true " : "false ";
            return;
        case uvkhost::JsonValue::Kind::number:
            out += "#" + v.text + " ";
            return;
        case uvkhost::JsonValue::Kind::string:
            out += "\"" + v.text + "\" ";
            return;
        case uvkhost::JsonValue::Kind::array:
        case uvkhost::JsonValue::Kind::object:
            break;
        }
        out += v.kind == uvkhost::JsonValue::Kind::array ? "[ " : "{ ";
        if (v.bulk) {
            out += "bulk ";
            if (const auto* points = std::get_if<std::vector<Point3>>(&v.bulk->items))
                for (const Point3& p : *points)
                    for (float c : {p.x, p.y, p.z})
                        put_number(out, c);
            if (const auto* faces = std::get_if<std::vector<Face>>(&v.bulk->items))
                for (const Face& f : *faces)
                    for (DWORD n : {f.v[0], f.v[1], f.v[2], f.smGroup, f.flags})
                        put_number(out, n);
            if (const auto* faces = std::get_if<std::vector<TVFace>>(&v.bulk->items))
                for (const TVFace& f : *faces)
                    for (DWORD n : f.t)
                        put_number(out, n);
        }
        open.push_back({&v, 0});
    };
    add(tree->root());
    while (!open.empty()) {
        Frame& frame = open.back();
        const uvkhost::JsonValue& v = *frame.value;
        if (frame.next == v.items.size()) {
            out += v.kind == uvkhost::JsonValue::Kind::array ? "] " : "} ";
            open.pop_back();
            continue;
        }
        if (v.kind == uvkhost::JsonValue::Kind::object)
            out += v.keys.at(frame.next) + ": ";
        add(*v.items[frame.next++]);
    }
    return out;
}

}  // namespace uvkhost::testing
