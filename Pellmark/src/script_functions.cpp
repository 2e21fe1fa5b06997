// The script functions with which scripts give materials an attribute, choose its library material and read or
// change its opacity mode and user uniforms. Each checks its argument count before it converts an argument.
#include <cstdlib>

#include "host/mtl.h"
#include "host/script_function.h"
#include "kx/utf8.h"
#include "material_attrib_ops.h"

namespace {

Value* CreateMaterialAttrib_cf(Value** args, int count) {
    check_arg_count(u"CreateMaterialAttrib", 1, count);
    if (Mtl* mtl = args[0]->to_mtl())
        getOrCreateMaterialAttrib(mtl);
    return args[0];
}

Value* GetOpacity_cf(Value** args, int count) {
    check_arg_count(u"GetOpacity", 1, count);
    MtlBase* mtl = args[0]->to_mtlbase();
    if (!mtl)
        return Integer::intern(0);
    return Integer::intern(int(getOrCreateMaterialAttrib(mtl)->getDesc()->getOpacityMode()));
}

Value* HasMaterialAttrib_cf(Value** args, int count) {
    check_arg_count(u"HasMaterialAttrib", 1, count);
    return Integer::intern(hasMaterialAttrib(args[0]->to_mtlbase()) ? 1 : 0);
}

Value* IsMaterial_cf(Value** args, int count) {
    check_arg_count(u"IsMaterial", 2, count);
    MtlBase* mtl = args[0]->to_mtlbase();
    const MCHAR* name = args[1]->to_string();
    if (!mtl || !name)
        return Integer::intern(0);
    MaterialAttrib* attrib = getOrCreateMaterialAttrib(mtl);
    // Exact bytes: a legacy name is not resolved for the comparison.
    return Integer::intern(wide_to_utf8(name) == attrib->getEditableDesc()->getName() ? 1 : 0);
}

Value* RemoveMaterialAttrib_cf(Value** args, int count) {
    check_arg_count(u"RemoveMaterialAttrib", 1, count);
    removeMaterialAttrib(args[0]->to_mtlbase());
    return args[0];
}

Value* SetMaterial_cf(Value** args, int count) {
    check_arg_count(u"SetMaterial", 2, count);
    MtlBase* mtl = args[0]->to_mtlbase();
    const MCHAR* name = args[1]->to_string();
    if (mtl && name)
        setMaterialByName(getOrCreateMaterialAttrib(mtl), wide_to_utf8(name));  // an unknown name changes nothing
    return args[0];
}

Value* SetOpacity_cf(Value** args, int count) {
    check_arg_count(u"SetOpacity", 2, count);
    MtlBase* mtl = args[0]->to_mtlbase();
    const int mode = args[1]->to_int();
    // In 64 bits, so that the smallest integer has an absolute value too.
    if (mtl)
        getOrCreateMaterialAttrib(mtl)->getEditableDesc()->setOpacityMode(
            static_cast<std::uint32_t>(std::llabs(static_cast<long long>(mode))));
    return args[0];
}

Value* SetUserUniforms_cf(Value** args, int count) {
    check_arg_count(u"SetUserUniforms", 2, count);
    MtlBase* mtl = args[0]->to_mtlbase();
    const MCHAR* text = args[1]->to_string();
    if (mtl && text)
        getOrCreateMaterialAttrib(mtl)->getEditableDesc()->setUserUniforms(wide_to_utf8(text).c_str());
    return args[0];
}

Primitive CreateMaterialAttrib_pf(u"CreateMaterialAttrib", CreateMaterialAttrib_cf);
Primitive GetOpacity_pf(u"GetOpacity", GetOpacity_cf);
Primitive HasMaterialAttrib_pf(u"HasMaterialAttrib", HasMaterialAttrib_cf);
Primitive IsMaterial_pf(u"IsMaterial", IsMaterial_cf);
Primitive RemoveMaterialAttrib_pf(u"RemoveMaterialAttrib", RemoveMaterialAttrib_cf);
Primitive SetMaterial_pf(u"SetMaterial", SetMaterial_cf);
Primitive SetOpacity_pf(u"SetOpacity", SetOpacity_cf);
Primitive SetUserUniforms_pf(u"SetUserUniforms", SetUserUniforms_cf);

}  // namespace
