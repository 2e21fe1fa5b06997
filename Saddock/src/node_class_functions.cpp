// The script functions that classify nodes and materials from the application data of the classifying utility.
#include "custom_property.h"
#include "kx/utf8.h"

namespace {

// The owner class and the sub-ids below pick the classifying utility's chunks; changing them reads
// other data.
const Class_ID ownerClass(0x6354239d, 0x4ddd9351);
constexpr DWORD materialTypeSub = 0;
constexpr DWORD collisionKindSub = 10;
constexpr DWORD flagsSub = 11;

// The collision kind is one value compared for equality, while flags are bits tested one at a
// time.
constexpr std::int32_t collisionSegments = 1;
constexpr std::int32_t boundingBox = 4;
constexpr std::int32_t renderableFlag = 0x1;
constexpr std::int32_t collisionShellFlag = 0x2;
// Nodes the utility never touched render.
constexpr std::int32_t defaultFlags = renderableFlag;

ma::CustomProperty data_of(Animatable* object) { return ma::CustomProperty(ownerClass, UTILITY_CLASS_ID, object); }

// A value that is not a node gives 0. A node with no four-byte flags chunk uses defaultFlags, so
// it counts as renderable but not as a collision shell.
Value* node_flag(Value** args, int count, const MCHAR* name, std::int32_t flag) {
    check_arg_count(name, 1, count);
    INode* node = args[0]->to_node();
    if (!node)
        return Integer::intern(0);
    const std::int32_t flags = data_of(node).read_int32(flagsSub).value_or(defaultFlags);
    return Integer::intern((flags & flag) ? 1 : 0);
}

Value* collision_kind(Value** args, int count, const MCHAR* name, std::int32_t kind) {
    check_arg_count(name, 1, count);
    INode* node = args[0]->to_node();
    if (!node)
        return Integer::intern(0);
    // A missing or malformed chunk gives an empty optional, which never equals a kind, so the
    // result is 0.
    return Integer::intern(data_of(node).read_int32(collisionKindSub) == kind ? 1 : 0);
}

Value* GetSaddockMatType_cf(Value** args, int count) {
    check_arg_count(u"GetSaddockMatType", 1, count);
    Mtl* mtl = args[0]->to_mtl();
    // A value that is not a material gives an empty string. A material with no type chunk gets
    // "Standart", and stored text is converted from UTF-8 to wide.
    if (!mtl)
        return new String(u"");
    const auto type = data_of(mtl).read_text(materialTypeSub);
    if (!type)
        return new String(u"Standart");
    return new String(utf8_to_wide(type->c_str()).c_str());
}

Value* IsBoundingBox_cf(Value** args, int count) { return collision_kind(args, count, u"IsBoundingBox", boundingBox); }

Value* IsCollisionSegments_cf(Value** args, int count) {
    return collision_kind(args, count, u"IsCollisionSegments", collisionSegments);
}

Value* IsCollisionShell_cf(Value** args, int count) {
    return node_flag(args, count, u"IsCollisionShell", collisionShellFlag);
}

Value* IsRenderable_cf(Value** args, int count) { return node_flag(args, count, u"IsRenderable", renderableFlag); }

// Each primitive registers its _cf function with the script under the quoted name.
Primitive GetSaddockMatType_pf(u"GetSaddockMatType", GetSaddockMatType_cf);
Primitive IsBoundingBox_pf(u"IsBoundingBox", IsBoundingBox_cf);
Primitive IsCollisionSegments_pf(u"IsCollisionSegments", IsCollisionSegments_cf);
Primitive IsCollisionShell_pf(u"IsCollisionShell", IsCollisionShell_cf);
Primitive IsRenderable_pf(u"IsRenderable", IsRenderable_cf);

}  // namespace
