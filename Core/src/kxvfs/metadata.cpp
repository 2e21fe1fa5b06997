#include "kxvfs/metadata.h"

#include <cstring>

#include <yajl/yajl_tree.h>

#include "kx/fixed_string.h"
#include "kxvfs/log.h"

namespace kxvfs {

namespace {

struct TreeFree {
    yajl_val tree;
    ~TreeFree() { yajl_tree_free(tree); }
};

const char* const kNonObject = "JsonNode::find() makes no sense for non-objects";

yajl_val find_member(yajl_val object, const char* name) {
    if (!YAJL_IS_OBJECT(object))
        throw kx::JsonError(kNonObject);
    for (std::size_t i = 0; i < object->u.object.len; ++i) {
        if (std::strcmp(object->u.object.keys[i], name) == 0)
            return object->u.object.values[i];
    }
    kx::FixedString<128> message;
    message.format("Can't get json %.*s", static_cast<int>(std::strlen(name)), name);
    throw kx::JsonError(message.c_str());
}

void read_item(FileMeta*& meta, MetaTable& table, const char* file, const char* key, yajl_val item) {
    yajl_val type = find_member(item, "type");
    if (!YAJL_IS_STRING(type))
        throw kx::JsonError("json type error");
    yajl_val value = find_member(item, "value");
    std::string_view kind = type->u.string;
    if (kind != "int" && kind != "float" && kind != "string")
        return;
    if (!meta)
        meta = &table[file];
    if (kind == "int") {
        if (!YAJL_IS_INTEGER(value))
            throw kx::JsonError("json type error");
        set_int_meta(*meta, key, YAJL_GET_INTEGER(value));
    } else if (kind == "float") {
        if (!YAJL_IS_NUMBER(value))
            throw kx::JsonError("json type error");
        double number = YAJL_IS_DOUBLE(value) ? YAJL_GET_DOUBLE(value)
                                              : static_cast<double>(YAJL_GET_INTEGER(value));
        set_float_meta(*meta, key, number);
    } else {
        if (!YAJL_IS_STRING(value))
            throw kx::JsonError("json type error");
        set_string_meta(*meta, key, value->u.string);
    }
}

void read_tree(const char* json, MetaTable& table) {
    char error[1024] = {};
    TreeFree root{yajl_tree_parse(json, error, sizeof error)};
    if (!root.tree)
        throw kx::JsonError(std::string("JSON error: ") + error);
    if (!YAJL_IS_OBJECT(root.tree))
        return;
    for (std::size_t i = 0; i < root.tree->u.object.len; ++i) {
        yajl_val items = root.tree->u.object.values[i];
        if (!YAJL_IS_OBJECT(items))
            continue;
        const char* file = root.tree->u.object.keys[i];
        FileMeta* meta = nullptr;
        for (std::size_t j = 0; j < items->u.object.len; ++j)
            read_item(meta, table, file, items->u.object.keys[j], items->u.object.values[j]);
    }
}

}  // namespace

bool parse_metadata(const char* json, MetaTable& table, std::string_view source) {
    // yajl answers an empty text with an error of its own; empty is simply no metadata.
    if (!json || json[0] == '\0')
        return true;
    try {
        read_tree(json, table);
        return true;
    } catch (const kx::JsonError&) {
        log_error("Can't read metadata for driver %.*s", static_cast<int>(source.size()), source.data());
        return false;
    }
}

}  // namespace kxvfs
