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

Color colour(Json v, const JsonPath& path) { return Color(point(v, path)); }

int slot_named(MtlBase& m, const MSTR& name) {
    for (int i = 0; i < m.NumSubTexmaps(); ++i)
        if (m.GetSubTexmapSlotName(i) == name)
            return i;
    return -1;
}

// A slot of that name takes the map; a name the object has no slot of adds one.
void read_sub_texmap(Json v, const JsonPath& path, MtlBase& m, const SceneIds& ids) {
    const Fields f(v, path, {"slot", "map", "on", "amount"});
    const MSTR name = from_utf8(text(f.need("slot"), f.path("slot")));
    Texmap* map = f.get("map") ? ids.find_or_null<Texmap>(f.get("map"), f.path("map"), IdKind::map) : nullptr;
    const bool on = !f.get("on") || boolean(f.get("on"), f.path("on"));
    const int slot = slot_named(m, name);
    IParamBlock2* amounts = dynamic_cast<StdMat2*>(&m) ? m.GetParamBlockByID(0) : nullptr;
    if (f.get("amount") && (!amounts || slot < 0))
        fail(f.path("amount"), "only the map slots of a standard material have an amount");
    if (slot < 0) {
        m.AddSubTexmapSlot(name, map, on);
        return;
    }
    m.SetSubTexmap(slot, map);
    m.SetSubTexmapOn(slot, on);
    if (Json amount = f.get("amount"))
        amounts->SetValue(StdMat2::map_amounts, 0, number(amount, f.path("amount")), slot);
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
        block.SetValue(id, 0, ids.find_or_null<Texmap>(v, path, IdKind::map), tab);
        break;
    }
}

// One parameter: defined anew (its table as long as its values) or, in a block the object has, named by id.
void read_param(const Fields& f, IParamBlock2& block, bool existing, const SceneIds& ids,
                EvaluationCounts& counts) {
    const auto id = ParamID(whole(f.need("id"), f.path("id"), 0, 0x7FFF));
    const ParamDef* def = block.GetDesc()->GetParamDef(id);
    if (existing && !def)
        fail(f.path("id"), "the block has no parameter of this id");
    if (Json values = f.get("values")) {
        if (array(values, f.path("values")).size() > std::size_t(block.Count(id)))
            fail(f.path("values"), "more values than the parameter has entries");
        int tab = 0;
        for_each_item(values, f.path("values"), [&](Json v, const JsonPath& path) {
            set_value(block, id, def->type, tab++, v, path, ids);
        });
    }
    if (Json controllers = f.get("controllers")) {
        int tab = 0;
        for_each_item(controllers, f.path("controllers"), [&](Json v, const JsonPath& path) {
            if (v->kind == JsonValue::Kind::null) {
                ++tab;
                return;
            }
            const bool colour = def && (def->type == TYPE_RGBA || def->type == TYPE_POINT3);
            Control* control = ids.find_controller(v, path, colour ? CTRL_POINT3_CLASS_ID : CTRL_FLOAT_CLASS_ID);
            if (!block.SetController(id, tab, control))
                fail(path, "this entry takes no controller");
            counts.use(control, path);
            ++tab;
        });
    }
}

ParamDef param_def_of(const Fields& f) {
    ParamDef def = param_def(ParamID(whole(f.need("id"), f.path("id"), 0, 0x7FFF)),
                             from_utf8(text(f.need("name"), f.path("name"))),
                             f.get("localName") ? from_utf8(text(f.get("localName"), f.path("localName"))) : MSTR(),
                             param_type(f.need("type"), f.path("type")));
    if (Json values = f.get("values"))
        def.count = std::max(1, int(array(values, f.path("values")).size()));
    def.entry_names = f.list("entryNames", [](Json v, const JsonPath& path) { return from_utf8(text(v, path)); });
    if (def.entry_names.size() > std::size_t(def.count))
        fail(f.path("entryNames"), "more names than the parameter has entries");
    return def;
}

// A new block is described whole before its values are set; a block the object has takes values only.
void read_param_block(Json v, const JsonPath& path, MtlBase& m, const SceneIds& ids, EvaluationCounts& counts) {
    const Fields f(v, path, {"id", "name", "params"});
    const auto blockId = BlockID(whole(f.need("id"), f.path("id"), 0, 0x7FFF));
    IParamBlock2* block = m.GetParamBlockByID(blockId);
    const bool existing = block != nullptr;
    if (existing && f.get("name"))
        fail(f.path("name"), "the object has a block of this id: name only its parameters");
    const auto param = [existing](Json p, const JsonPath& paramPath) {
        return existing ? Fields(p, paramPath, {"id", "values", "controllers"})
                        : Fields(p, paramPath, {"id", "name", "localName", "type", "values", "entryNames", "controllers"});
    };
    Json params = f.get("params");
    if (!existing) {
        ParamBlockDesc2 desc;
        desc.ID = blockId;
        desc.int_name = from_utf8(text(f.need("name"), f.path("name")));
        if (params)
            for_each_item(params, f.path("params"), [&](Json p, const JsonPath& paramPath) {
                const Fields pf = param(p, paramPath);
                ParamDef def = param_def_of(pf);
                if (desc.GetParamDef(def.ID))
                    fail(pf.path("id"), "a parameter id given before");
                desc.paramdefs.push_back(std::move(def));
            });
        block = m.AddParamBlock(std::move(desc));
    }
    if (params)
        for_each_item(params, f.path("params"), [&](Json p, const JsonPath& paramPath) {
            read_param(param(p, paramPath), *block, existing, ids, counts);
        });
}

}  // namespace

void read_mtl_base(const Fields& f, MtlBase& m, const SceneIds& ids, EvaluationCounts& counts) {
    if (Json slots = f.get("subTexmaps"))
        for_each_item(slots, f.path("subTexmaps"),
                      [&](Json v, const JsonPath& path) { read_sub_texmap(v, path, m, ids); });
    if (Json blocks = f.get("paramBlocks"))
        for_each_item(blocks, f.path("paramBlocks"),
                      [&](Json v, const JsonPath& path) { read_param_block(v, path, m, ids, counts); });
    restore_references(&m, {}, read_cust_attribs(f, ids, &counts));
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

void read_map(Json v, const JsonPath& path, SceneIds& ids, EvaluationCounts& counts, Scene& scene) {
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
    read_mtl_base(f, *map, ids, counts);
    ids.define(f.need("id"), f.path("id"), IdKind::map, map, ids.entry_depth(path));
}

}  // namespace uvkhost
