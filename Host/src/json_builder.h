// Builds a scene file's tree (json_tree.h) from a parser's events, checking the nesting bound and that texts are
// Unicode without NUL characters, and reading the meshes' long lists whole (json_bulk.h) when asked. Each parse
// has a Builder of its own; the Builder keeps pointers into its values, which must not move while it lives.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_bulk.h"
#include "json_path.h"
#include "json_tree.h"
#include "json_unicode.h"

namespace uvkhost {

// The events are yajl's callbacks, which the fast parser's handler calls too. `open_` holds the arrays and objects
// not yet closed, innermost last.
class Builder {
public:
    Builder(std::deque<JsonValue>& values, bool readsBulk) : values_(values), readsBulk_(readsBulk) {}

    const std::string& failure() const { return failure_; }

    // Continues as if the root object were open with "objects" its last field, so that the next value is read
    // as $.objects is: its mesh lists read whole, its nesting counted from the root.
    void enter_objects_field() {
        JsonValue& root = add(JsonValue::Kind::object);
        root.keys.emplace_back("objects");
        open_.push_back({&root, Role::root});
    }

    // Opens an array that must be the value of the root's field "objects"; answers 0 (stopping the parse) when
    // the array about to open is another.
    int open_objects_list() {
        if (open_.size() != 1 || role_of(JsonValue::Kind::array) != Role::objects || objectsList_ ||
            !open(JsonValue::Kind::array))
            return 0;
        objectsList_ = open_.back().value;
        return 1;
    }
    // The array open_objects_list() opened, if any.
    JsonValue* objects_list() const { return objectsList_; }

    // Right after start_array() opened a list read whole (json_bulk.h), reads it from `text`, which begins at its
    // opening bracket (BulkReader::read_whole): the length of its text, or 0 when the events are to read it.
    std::size_t read_opened_list(std::string_view text) { return bulk_.just_started() ? bulk_.read_whole(text) : 0; }

private:
    // What an open value is in a scene, as far as the lists read whole need to know.
    enum class Role : unsigned char { other, root, objects, object, maps, map, nodes, node };
    struct Open {
        JsonValue* value;
        Role role;
    };

    static Builder& of(void* context) { return *static_cast<Builder*>(context); }

    // The role of a value of `kind` about to be added: the root object holds the lists of objects and of nodes,
    // an object its list of map channels, and a node the list of its children.
    Role role_of(JsonValue::Kind kind) const {
        if (open_.empty())
            return kind == JsonValue::Kind::object ? Role::root : Role::other;
        const Open& parent = open_.back();
        if (kind == JsonValue::Kind::object)
            return parent.role == Role::objects ? Role::object
                   : parent.role == Role::maps  ? Role::map
                   : parent.role == Role::nodes ? Role::node
                                                : Role::other;
        if (kind != JsonValue::Kind::array || parent.value->kind != JsonValue::Kind::object)
            return Role::other;
        const std::string_view field = parent.value->keys.back();
        if (parent.role == Role::root)
            return field == "objects" ? Role::objects : field == "nodes" ? Role::nodes : Role::other;
        if (parent.role == Role::object && field == "maps")
            return Role::maps;
        if (parent.role == Role::node && field == "children")
            return Role::nodes;
        return Role::other;
    }

    // The path of the value last added inside the outermost `levels` open values.
    std::string path(std::size_t levels) const {
        std::string out = "$";
        for (std::size_t i = 0; i < levels; ++i) {
            if (open_[i].value->kind == JsonValue::Kind::array)
                JsonPath::append_item(out, open_[i].value->items.size() - 1);
            else
                JsonPath::append_field(out, open_[i].value->keys.back());
        }
        return out;
    }

    // Texts and field names are Unicode, as the file is UTF-8, and hold no NUL, which would cut them in the host.
    static const char* text_fault(std::string_view text, bool surrogatesPaired) {
        if (text.find('\0') != std::string_view::npos)
            return "a NUL character";
        if (!surrogatesPaired)
            return "an unpaired surrogate escape";
        if (!valid_utf8(text))
            return "invalid UTF-8";
        return nullptr;
    }

    int fail(std::size_t levels, const std::string& message) {
        failure_ = path(levels) + ": " + message;
        return 0;
    }

    JsonValue& add(JsonValue::Kind kind) {
        JsonValue& value = values_.emplace_back();
        value.kind = kind;
        if (!open_.empty())
            open_.back().value->items.push_back(&value);
        return value;
    }

    // The lists read whole: $.objects[i].verts and .faces, $.objects[i].maps[j].verts and .faces, and a node's
    // "transform" and "objectOffset" (rows of three numbers, as points), nodes being the items of $.nodes and of
    // a node's "children".
    std::optional<BulkKind> bulk_here() const {
        if (open_.empty() || open_.back().value->kind != JsonValue::Kind::object)
            return std::nullopt;
        const Role parent = open_.back().role;
        const std::string_view field = open_.back().value->keys.back();
        if ((parent == Role::object || parent == Role::map) && field == "verts")
            return BulkKind::points;
        if (parent == Role::object && field == "faces")
            return BulkKind::mesh_faces;
        if (parent == Role::map && field == "faces")
            return BulkKind::map_faces;
        if (parent == Role::node && (field == "transform" || field == "objectOffset"))
            return BulkKind::points;
        return std::nullopt;
    }

    // Gives the event to the bulk list being read, if any: `accepted` says whether the list took it; a list not
    // of the plain form stops the parse.
    template <class Event>
    bool to_bulk(Event event, int& accepted) {
        if (!bulk_.reading())
            return false;
        accepted = event(bulk_);
        if (accepted && !bulk_.reading())
            bulkValue_->bulk = std::make_unique<JsonBulk>(bulk_.take());
        return true;
    }

    int open(JsonValue::Kind kind) {
        // A list whose items would pass the nesting bound is read as generic values, which meet it.
        if (kind == JsonValue::Kind::array && readsBulk_)
            if (const std::optional<BulkKind> bulk = bulk_here();
                bulk && open_.size() + levels_inside(*bulk) < max_json_depth) {
                bulkValue_ = &add(kind);
                bulk_.start(*bulk);
                return 1;
            }
        const Role role = role_of(kind);
        JsonValue& value = add(kind);
        if (open_.size() >= max_json_depth)
            return fail(open_.size(), "nested deeper than " + std::to_string(max_json_depth) + " levels");
        open_.push_back({&value, role});
        return 1;
    }

public:
    // The parser's events; each answers 0 to stop the parse.
    static int null(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::null);
        return 1;
    }
    static int boolean(void* context, int truth) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::boolean).truth = truth != 0;
        return 1;
    }
    static int number(void* context, const char* text, size_t length) {
        int accepted = 0;
        if (of(context).to_bulk([&](BulkReader& r) { return r.number({text, length}); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::number).text.assign(text, length);
        return 1;
    }
    static int string(void* context, const unsigned char* text, size_t length) {
        return of(context).string_value({reinterpret_cast<const char*>(text), length}, true);
    }
    static int key(void* context, const unsigned char* text, size_t length) {
        return of(context).field_name({reinterpret_cast<const char*>(text), length}, true);
    }
    // The same events from a parser that tells whether the text as written pairs its surrogate escapes
    // (json_unicode.h), which its decoded text may not show.
    int string_value(std::string_view text, bool surrogatesPaired) {
        int accepted = 0;
        if (to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        add(JsonValue::Kind::string).text.assign(text);
        if (const char* fault = text_fault(text, surrogatesPaired))
            return fail(open_.size(), std::string(fault) + " in the text");
        return 1;
    }
    int field_name(std::string_view name, bool surrogatesPaired) {
        int accepted = 0;
        if (to_bulk([&](BulkReader& r) { return r.key(name); }, accepted))
            return accepted;
        if (const char* fault = text_fault(name, surrogatesPaired))
            return fail(open_.size() - 1, std::string(fault) + " in a field name");
        open_.back().value->keys.emplace_back(name);
        return 1;
    }
    static int start_map(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.open_object(); }, accepted))
            return accepted;
        return of(context).open(JsonValue::Kind::object);
    }
    static int start_array(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.open_array(); }, accepted))
            return accepted;
        return of(context).open(JsonValue::Kind::array);
    }
    static int close(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.close(); }, accepted))
            return accepted;
        of(context).open_.pop_back();
        return 1;
    }

private:
    std::deque<JsonValue>& values_;
    const bool readsBulk_;
    std::vector<Open> open_;
    BulkReader bulk_;                 // the mesh list being read, if any
    JsonValue* bulkValue_ = nullptr;  // its value in the tree
    JsonValue* objectsList_ = nullptr;
    std::string failure_;
};

}  // namespace uvkhost
