/*
 * Builds the UV offset uniform of one layer of the "Diffuse Color" slot. When neither offset is
 * animated, the result is a still Vec2 read from the bitmap's UV generator. Otherwise it is an
 * animated Vec2 whose keys merge the U and V tracks. A missing track component is filled from the
 * other track by sampling, or from the still value.
 */
#include "materials/uv_offset_property.h"

#include "animation/key_reduction.h"
#include "class_registry.h"
#include "helpers/argument_properties.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "animation/sample_float_keys.h"
#include "materials/map_textures.h"
#include "properties.h"

namespace {

// The tolerance handed to sortAndReduceKeys for the merged keys.
constexpr float kOffsetKeysTolerance = 0.001f;

IKivrel* offsetController(Texmap* map, const MCHAR* label) {
    return utils::getArgumentController(utils::findSubAnimByPath(map, {u"Coordinates", u"Parameters", label}),
                                        KIVREL_FLOAT_CLASS_ID);
}

model::Ref<model::AnimatedFloatProperty> offsetTrack(const std::string& name, IKivrel* controller,
                                                     const MCHAR* label) {
    if (!controller)
        return {};
    model::Ref<model::IProperty> property;
    utils::makeAnimatedFloatProperty(property, name, controller, label);
    // Null when the property made is not an AnimatedFloatProperty; the caller then returns null.
    return model::Ref<model::AnimatedFloatProperty>(dynamic_cast<model::AnimatedFloatProperty*>(property.get()));
}

float valueAt(const kx::vector<model::AnimatedFloatProperty::Key>& keys, double t) {
    float value = 0.0f;
    // 0 is the starting value handed to the sampler.
    sampleFloatKeys(keys, t, value);
    return value;
}

}  // namespace

model::Ref<model::IProperty> makeUvOffsetProperty(Mtl* material, const std::string& name, std::uint32_t layer) {
    Texmap* map = findMaterialTexmap(material, "Diffuse Color", layer);
    const bool bitmap = map && map->ClassID() == BITMAP_TEX_CLASS_ID;
    IKivrel* uController = bitmap ? offsetController(map, u"U Offset") : nullptr;
    IKivrel* vController = bitmap ? offsetController(map, u"V Offset") : nullptr;
    osg::Vec2f still(0, 0);
    // Still offsets are read only when some component is not animated, and then at time 0.
    if (bitmap && !(uController && vController)) {
        if (StdUVGen* generator = map->GetTheUVGen())
            still.set(generator->GetUOffs(0), generator->GetVOffs(0));
    }
    // Also covers a missing or non-bitmap map, which then yields the zero vector.
    if (!uController && !vController) {
        model::Ref<model::Vec2fProperty> property = model::ClassRegistry::instance().create<model::Vec2fProperty>();
        if (property) {
            property->name = name;
            property->value = still;
        }
        return property;
    }

    const model::Ref<model::AnimatedFloatProperty> u = offsetTrack(name, uController, u"U Offset");
    const model::Ref<model::AnimatedFloatProperty> v = offsetTrack(name, vController, u"V Offset");
    // A controller whose track could not be built makes the whole property fail with null.
    if ((uController && !u) || (vController && !v))
        return {};
    // The merged property has a single argument, so both tracks must be keyed against the same
    // one.
    if (u && v && u->argument != v->argument)
        throw kx::ExtException("Animated u and v offsets must have the same handle.", __FILE__, __LINE__);

    kx::vector<model::AnimatedVec2fProperty::Key> keys;
    // Each U key gives a point with V sampled at that time (or the still V), and each V key
    // likewise with U. Example: U keys at 0 and 10 and a V key at 5 give three keys, at 0, 5 and
    // 10.
    if (u) {
        for (const auto& key : u->keys)
            keys.push_back({key.time, osg::Vec2f(-key.value, v ? valueAt(v->keys, key.time) : still.y())});
    }
    if (v) {
        for (const auto& key : v->keys)
            keys.push_back({key.time, osg::Vec2f(u ? -valueAt(u->keys, key.time) : -still.x(), key.value)});
    }
    model::Ref<model::AnimatedVec2fProperty> property =
        model::ClassRegistry::instance().create<model::AnimatedVec2fProperty>();
    if (property) {
        property->name = name;
        property->argument = u ? u->argument : v->argument;
        // The keys were appended U first and then V, so they must be sorted by time before
        // reduction.
        sortAndReduceKeys(property->keys, keys, kOffsetKeysTolerance, true);
    }
    return property;
}
