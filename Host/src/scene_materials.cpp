#include "scene_materials.h"

#include "host/control.h"
#include "host/cust_attrib.h"
#include "host/object_io.h"
#include "host/std_mat.h"
#include "host/texmap.h"
#include "host/text.h"
#include "scene_controllers.h"

namespace uvkhost {
namespace {

using namespace hoststub;
using Kind = JsonValue::Kind;

Color colour(Json v, const JsonPath& path) { return Color(point(v, path)); }

Texmap* map_or_none(Json v, const JsonPath& path, const SceneIds& ids) {
    return v->kind == Kind::null ? nullptr : ids.find<Texmap>(v, path, IdKind::map);
}

int slot_named(MtlBase& m, const MSTR& name) {
    for (int i = 0; i < m.NumSubTexmaps(); ++i)
        if (m.GetSubTexmapSlotName(i) == name)
            return i;
    return -1;
}

// A slot of that name takes the map; a name the object has no slot of adds one.
void read_sub_texmaps(Json v, const JsonPath& path, MtlBase& m, const SceneIds& ids) {
    const std::vector<Json>& items = array(v, path);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath itemPath = path.item(i);
        const Fields f(items[i], itemPath, {"slot", "map", "on", "amount"});
        const MSTR name = from_utf8(text(f.need("slot"), f.path("slot")));
        Texmap* map = f.get("map") ? map_or_none(f.get("map"), f.path("map"), ids) : nullptr;
        const bool on = !f.get("on") || boolean(f.get("on"), f.path("on"));
        int slot = slot_named(m, name);
        IParamBlock2* amounts = dynamic_cast<StdMat2*>(&m) ? m.GetParamBlockByID(0) : nullptr;
        if (f.get("amount") && (!amounts || slot < 0))
            fail(f.path("amount"), "only the map slots of a standard material have an amount");
        if (slot < 0) {
            m.AddSubTexmapSlot(name, map, on);
            continue;
        }
        m.SetSubTexmap(slot, map);
        m.SetSubTexmapOn(slot, on);
        if (Json amount = f.get("amount"))
            amounts->SetValue(StdMat2::map_amounts, 0, number(amount, f.path("amount")), slot);
    }
}

struct TypeName {
    const char* name;
    ParamType2 type;
};
constexpr TypeName paramTypes[] = {{"float", TYPE_FLOAT},   {"int", TYPE_INT},       {"bool", TYPE_BOOL},
                                   {"rgba", TYPE_RGBA},     {"point3", TYPE_POINT3}, {"string", TYPE_STRING},
                                   {"texmap", TYPE_TEXMAP}, {"bitmap", TYPE_BITMAP}};

ParamType2 param_type(Json v, const JsonPath& path) {
    const std::string name = text(v, path);
    for (const TypeName& t : paramTypes)
        if (name == t.name)
            return t.type;
    fail(path, "expected \"float\", \"int\", \"bool\", \"rgba\", \"point3\", \"string\", \"texmap\" or \"bitmap\"");
}

// Entry `tab` of the parameter, read as its type asks.
void set_value(IParamBlock2& block, ParamID id, ParamType2 type, int tab, Json v, const JsonPath& path,
               const SceneIds& ids) {
    switch (type) {
    case TYPE_FLOAT:
        block.SetValue(id, 0, number(v, path), tab);
        break;
    case TYPE_INT:
        block.SetValue(id, 0, int(whole(v, path, INT32_MIN, INT32_MAX)), tab);
        break;
    case TYPE_BOOL:
        block.SetValue(id, 0, int(boolean(v, path)), tab);
        break;
    case TYPE_RGBA:
    case TYPE_POINT3:
        block.SetValue(id, 0, point(v, path), tab);
        break;
    case TYPE_STRING:
    case TYPE_BITMAP:
        block.SetValue(id, 0, from_utf8(text(v, path)).c_str(), tab);
        break;
    case TYPE_TEXMAP:
        block.SetValue(id, 0, map_or_none(v, path, ids), tab);
        break;
    }
}

// One parameter: defined anew (its table as long as its values) or, in a block the object has, named by id.
void read_param(const Fields& f, IParamBlock2& block, bool existing, const SceneIds& ids) {
    const auto id = ParamID(whole(f.need("id"), f.path("id"), 0, 0x7FFF));
    const ParamDef* def = block.GetDesc()->GetParamDef(id);
    if (existing && !def)
        fail(f.path("id"), "the block has no parameter of this id");
    const JsonPath valuesPath = f.path("values");
    const std::vector<Json> none;
    const std::vector<Json>& values = f.get("values") ? array(f.get("values"), valuesPath) : none;
    if (values.size() > std::size_t(block.Count(id)))
        fail(valuesPath, "more values than the parameter has entries");
    for (std::size_t i = 0; i < values.size(); ++i)
        set_value(block, id, def->type, int(i), values[i], valuesPath.item(i), ids);
    if (Json list = f.get("controllers")) {
        const JsonPath listPath = f.path("controllers");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]->kind == Kind::null)
                continue;
            auto* control = ids.find<Control>(items[i], listPath.item(i), IdKind::controller);
            if (!block.SetController(id, int(i), control))
                fail(listPath.item(i), "this entry takes no controller");
        }
    }
}

ParamDef param_def_of(const Fields& f) {
    ParamDef def = param_def(ParamID(whole(f.need("id"), f.path("id"), 0, 0x7FFF)),
                             from_utf8(text(f.need("name"), f.path("name"))),
                             f.get("localName") ? from_utf8(text(f.get("localName"), f.path("localName"))) : MSTR(),
                             param_type(f.need("type"), f.path("type")));
    if (Json values = f.get("values"))
        def.count = std::max(1, int(array(values, f.path("values")).size()));
    if (Json names = f.get("entryNames")) {
        const JsonPath namesPath = f.path("entryNames");
        const std::vector<Json>& items = array(names, namesPath);
        if (items.size() > std::size_t(def.count))
            fail(namesPath, "more names than the parameter has entries");
        for (std::size_t i = 0; i < items.size(); ++i)
            def.entry_names.push_back(from_utf8(text(items[i], namesPath.item(i))));
    }
    return def;
}

void read_param_block(Json v, const JsonPath& path, MtlBase& m, const SceneIds& ids) {
    const Fields f(v, path, {"id", "name", "params"});
    const auto blockId = BlockID(whole(f.need("id"), f.path("id"), 0, 0x7FFF));
    IParamBlock2* block = m.GetParamBlockByID(blockId);
    const bool existing = block != nullptr;
    const JsonPath paramsPath = f.path("params");
    const std::vector<Json> none;
    const std::vector<Json>& params = f.get("params") ? array(f.get("params"), paramsPath) : none;
    std::vector<Fields> paramFields;
    std::vector<JsonPath> paths;
    paramFields.reserve(params.size());
    paths.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        paths.push_back(paramsPath.item(i));
        if (existing)
            paramFields.push_back(Fields(params[i], paths.back(), {"id", "values", "controllers"}));
        else
            paramFields.push_back(Fields(params[i], paths.back(),
                                         {"id", "name", "localName", "type", "values", "entryNames", "controllers"}));
    }
    if (existing && f.get("name"))
        fail(f.path("name"), "the object has a block of this id: name only its parameters");
    if (!existing) {
        ParamBlockDesc2 desc;
        desc.ID = blockId;
        desc.int_name = from_utf8(text(f.need("name"), f.path("name")));
        for (const Fields& p : paramFields) {
            ParamDef def = param_def_of(p);
            if (desc.GetParamDef(def.ID))
                fail(p.path("id"), "a parameter id given before");
            desc.paramdefs.push_back(std::move(def));
        }
        block = m.AddParamBlock(std::move(desc));
    }
    for (const Fields& p : paramFields)
        read_param(p, *block, existing, ids);
}

}  // namespace

void read_mtl_base(const Fields& f, MtlBase& m, const SceneIds& ids) {
    if (Json slots = f.get("subTexmaps"))
        read_sub_texmaps(slots, f.path("subTexmaps"), m, ids);
    if (Json blocks = f.get("paramBlocks")) {
        const JsonPath listPath = f.path("paramBlocks");
        const std::vector<Json>& items = array(blocks, listPath);
        for (std::size_t i = 0; i < items.size(); ++i)
            read_param_block(items[i], listPath.item(i), m, ids);
    }
    if (Json attribs = f.get("custAttribs"))
        restore_references(&m, {}, read_cust_attribs(attribs, f.path("custAttribs"), ids));
}

void read_standard(const Fields& f, Mtl& m) {
    auto* standard = dynamic_cast<StdMat2*>(&m);
    for (const char* field : {"twoSided", "ambient", "diffuse", "specularLevel", "glossiness", "selfIllum"})
        if (f.get(field) && !standard)
            fail(f.path(field), "only a standard material has this field");
    if (!standard)
        return;
    Shader* shader = standard->GetShader();
    if (Json v = f.get("twoSided"))
        standard->SetTwoSided(boolean(v, f.path("twoSided")));
    if (Json v = f.get("ambient"))
        standard->SetAmbient(colour(v, f.path("ambient")), 0);
    if (Json v = f.get("diffuse"))
        standard->SetDiffuse(colour(v, f.path("diffuse")), 0);
    if (Json v = f.get("specularLevel"))
        shader->SetSpecularLevel(number(v, f.path("specularLevel")), 0);
    if (Json v = f.get("glossiness"))
        shader->SetGlossiness(number(v, f.path("glossiness")), 0);
    if (Json v = f.get("selfIllum"))
        shader->SetSelfIllumClr(colour(v, f.path("selfIllum")), 0);
}

void read_map(Json v, const JsonPath& path, SceneIds& ids, Scene& scene) {
    const Fields f(v, path,
                   {"id", "class", "name", "file", "channel", "uOffset", "vOffset", "uTiling", "vTiling", "wAngle",
                    "tiling", "subTexmaps", "paramBlocks", "custAttribs"});
    const Class_ID cid =
        f.get("class") ? named_class(f.get("class"), f.path("class"), {{"bitmap", BITMAP_TEX_CLASS_ID}})
                       : BITMAP_TEX_CLASS_ID;
    if (f.get("file") && cid != BITMAP_TEX_CLASS_ID)
        fail(f.path("file"), "only a bitmap map has a file");
    std::unique_ptr<Texmap> made;
    if (cid == BITMAP_TEX_CLASS_ID) {
        auto bitmap = std::make_unique<BitmapTex>();
        if (Json file = f.get("file"))
            bitmap->SetMapName(from_utf8(text(file, f.path("file"))).c_str());
        made = std::move(bitmap);
    } else {
        made = std::make_unique<Texmap>(cid);
    }
    Texmap* map = scene.own(std::move(made));
    if (Json name = f.get("name"))
        map->SetName(from_utf8(text(name, f.path("name"))));
    if (Json channel = f.get("channel"))
        map->SetMapChannel(int(whole(channel, f.path("channel"), 0, 99)));
    StdUVGen* uv = map->GetTheUVGen();
    const struct {
        const char* field;
        void (StdUVGen::*set)(float, TimeValue);
    } uvSettings[] = {{"uOffset", &StdUVGen::SetUOffs},
                      {"vOffset", &StdUVGen::SetVOffs},
                      {"uTiling", &StdUVGen::SetUScl},
                      {"vTiling", &StdUVGen::SetVScl},
                      {"wAngle", &StdUVGen::SetWAng}};
    for (const auto& s : uvSettings)
        if (Json value = f.get(s.field))
            (uv->*s.set)(number(value, f.path(s.field)), 0);
    if (Json tiling = f.get("tiling"))
        uv->SetTextureTiling(int(whole(tiling, f.path("tiling"), 0, U_WRAP | V_WRAP | U_MIRROR | V_MIRROR)));
    read_mtl_base(f, *map, ids);
    ids.define(f.need("id"), f.path("id"), IdKind::map, map);
}

}  // namespace uvkhost
