/*
 * Turns fake-light nodes into render nodes under the scene root. Each export first reads the light
 * type and name from the node, and returns without a word when either is missing. A mesh yields
 * one light placed by the mesh analysis. A shape yields one light per distinct end point of its
 * pieces, either static or driven by an argument over sampled tracks. The material always comes
 * from the shared material source. A spot light also needs a direction: the mesh normal for a
 * mesh, or a child point helper for a shape.
 */
#include "lights/fake_lights_exporter.h"

#include <optional>
#include <string>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "kx/utf8.h"
#include "lights/fake_light_animation.h"
#include "lights/fake_light_mesh.h"
#include "lights/fake_light_records.h"
#include "node_type.h"
#include "nodes/fake_lights.h"
#include "settings/user_settings.h"
#include "shapes/content_transform.h"

namespace {

struct FakeLightRequest {
    std::string type;
    std::string name;
};

// The light type, or nothing for a node the fake-light export skips.
std::optional<FakeLightRequest> requestOf(INode* node, const NodeParams& params) {
    FakeLightRequest request;
    // No host material or no "light_type" means the node is skipped, and no error is logged.
    if (!node->GetMtl() || !model::tryGetString(params.properties, "light_type", request.type))
        return std::nullopt;
    request.name = wide_to_utf8(node->GetName());
    return request;
}

void reportUnknownType(const FakeLightRequest& request) {
    logExportError("Unknown light type in node: %s.\tFile: %s:%d.", request.name.c_str(), __FILE__, __LINE__);
}

// The measured corners are copied as the mesh analysis gives them, without the v flip that
// readLightTexCoords applies. A "size" property overrides the measured size.
void placeMeasured(model::FakeOmniLight& light, const FakeLightMesh& mesh, const model::PropertyList& properties) {
    for (int i = 0; i < 3; ++i)
        light.position[i] = mesh.centre[i];
    light.texCoordsLB[0] = mesh.lb.x();
    light.texCoordsLB[1] = mesh.lb.y();
    light.texCoordsRT[0] = mesh.rt.x();
    light.texCoordsRT[1] = mesh.rt.y();
    light.size = model::getFloat(properties, "size", mesh.size);
}

// The material of an animated node: a copy of the keeper's under its own shader.
model::MaterialPtr withShader(const model::MaterialPtr& material, const char* shader) {
    // Any material that is not a properties set yields an empty material. The shape export then
    // drops the node silently at its final material check.
    auto* set = dynamic_cast<const model::PropertiesSet*>(material.get());
    if (!set)
        return {};
    // The copy keeps the keeper's shared material under its own shader name, since renaming that
    // material would change it for every node that uses it.
    kx::Ptr<model::PropertiesSet> copy(new model::PropertiesSet(*set));
    copy->setMaterialName(shader);
    return copy;
}

// The "arg" value as an argument: truncated toward zero; none beyond the argument range.
std::uint32_t argumentOf(float arg) {
    // For example, 2.7 becomes 2. Callers pass only values of 0 or more, because negative values
    // take the static path.
    return arg < 4294967296.0f ? static_cast<std::uint32_t>(arg) : model::kNoArgument;
}

// Where the spot lights of a shape point: from the first child point helper named with "lights_direction" toward
// the shape, in the exported scene's axes.
std::optional<osg::Vec3f> findLightsDirection(INode* node, const osg::Matrixd& base, const std::string& name) {
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        INode* child = node->GetChildNode(i);
        // Children whose names lack the marker are skipped, and so are named children that are not
        // point helpers. Only the first match is used.
        if (wide_to_utf8(child->GetName()).find("lights_direction") == std::string::npos)
            continue;
        Object* object = child->EvalWorldState(0).obj;
        if (!object || object->ClassID() != POINT_HELPER_CLASS_ID)
            continue;
        const Point3 p = child->GetObjectTM(0).GetTrans();
        // The child's translation is negated and turned by the rotation part of the base transform
        // alone, so any translation in the base has no effect. The result is then normalised.
        osg::Vec3f direction(osg::Matrixd::transform3x3(-osg::Vec3d(p.x, p.y, p.z), base));
        direction.normalize();
        return direction;
    }
    logExportError("Can't find direction point for node: %s.\tFile: %s:%d.", name.c_str(), __FILE__, __LINE__);
    return std::nullopt;
}

// Every member is a reference or pointer into the caller's data, so the struct must not outlive
// the export call that built it.
struct ShapeLightsSource {
    const MaterialSource& materials;
    INode* node;
    const std::string& name;
    float arg;
    const model::PropertyList& properties;
};

// The node of a shape's lights under the keeper's material; animated by the argument when "arg" is 0 or more,
// then under a copy of the material with the animated shader. Empty when a track is missing (reported).
template <class Plain, class Animated, class Light>
model::Ref<Plain> makeShapeLights(const ShapeLightsSource& source, const kx::vector<Light>& lights,
                                  const char* animatedShader) {
    Mtl* host = source.node->GetMtl();
    // Written as a negated comparison so that a NaN "arg" also takes the static path.
    if (!(source.arg >= 0.0f)) {
        auto plain = model::ClassRegistry::instance().create<Plain>();
        plain->setLights(lights);
        const char* className = model::getNodeClassName(plain->getType());
        // The static node asks for its material under its own class name, while the animated node
        // uses the animated class name.
        plain->setMaterial(source.materials(host, kSplineObject, className, source.node));
        return plain;
    }
    // Sampled once per light, so the track count follows the number of distinct end points.
    kx::vector<float> samples = readLightAnimation(source.properties, lights.size());
    if (samples.empty()) {
        logExportError("Can't read animation keys for node: %s.\tFile: %s:%d.", source.name.c_str(), __FILE__,
                       __LINE__);
        return {};
    }
    auto animated = model::ClassRegistry::instance().create<Animated>();
    animated->setLights(lights);
    animated->argument = argumentOf(source.arg);
    animated->animationData = std::move(samples);
    animated->setMaterial(
        withShader(source.materials(host, kSplineObject, Animated::kClassName, source.node), animatedShader));
    return animated;
}

}  // namespace

void FakeLightsExporter::exportMeshLights(const model::Ref<model::RootNode>& root,
                                          const model::Ref<model::Node>& parent, INode* node, Object* object,
                                          const NodeParams& params, TimeValue t) {
    // Both branches below run the same mesh analysis under their own class name. A NoLight outcome
    // ends the export; any other outcome that is not Measured leaves the position at the record's
    // default.
    const std::optional<FakeLightRequest> request = requestOf(node, params);
    if (!request)
        return;
    const model::PropertyList& properties = params.properties;
    model::Ref<model::BaseRenderNode> result;
    if (request->type == "omni") {
        const FakeLightMesh mesh =
            analyzeFakeLightMesh(node, object, model::FakeOmniLightsNode::kClassName, t, materials_);
        if (mesh.outcome == FakeLightMesh::NoLight)
            return;
        model::FakeOmniLight light;
        if (mesh.outcome == FakeLightMesh::Measured)
            placeMeasured(light, mesh, properties);
        else
            readLightTexCoords(properties, light);
        auto omni = model::ClassRegistry::instance().create<model::FakeOmniLightsNode>();
        omni->setLights({light});
        omni->setMaterial(mesh.material);
        result = omni;
    } else if (request->type == "spot") {
        const FakeLightMesh mesh =
            analyzeFakeLightMesh(node, object, model::FakeSpotLightsNode::kClassName, t, materials_);
        if (mesh.outcome == FakeLightMesh::NoLight)
            return;
        model::FakeSpotLight light;
        if (mesh.outcome == FakeLightMesh::Measured)
            placeMeasured(light, mesh, properties);
        // The back corners are read whether or not the mesh was measured.
        readLightBackTexCoords(properties, light);
        // The material is renamed in place rather than copied, so it must be a properties set for
        // the new shader name to take effect.
        if (auto* set = dynamic_cast<model::PropertiesSet*>(mesh.material.get()))
            set->setMaterialName("fake_spot_lights2_wdir");
        auto spot = model::ClassRegistry::instance().create<model::FakeSpotLightsNode>();
        spot->setLights({light});
        spot->setMaterial(mesh.material);
        // One direction per light, and the mesh export makes exactly one light.
        const osg::Vec3f directions[] = {mesh.normal};
        spot->setDirections(directions);
        result = spot;
    } else {
        reportUnknownType(*request);
        return;
    }
    result->setName(request->name.c_str());
    result->setControlNode(0, parent);
    root->addRenderNode(result);
}

void FakeLightsExporter::exportShapeLights(const model::Ref<model::RootNode>& root,
                                           const model::Ref<model::Node>& parent, INode* node, ShapeObject* shape,
                                           const NodeParams& params, TimeValue t) {
    const std::optional<FakeLightRequest> request = requestOf(node, params);
    if (!request)
        return;
    const model::PropertyList& properties = params.properties;
    // A missing "arg" defaults to -1, which selects the static node.
    const ShapeLightsSource source{materials_, node, request->name, model::getFloat(properties, "arg", -1.0f),
                                   properties};
    model::Ref<model::BaseRenderNode> result;
    if (request->type == "omni") {
        result = makeShapeLights<model::FakeOmniLightsNode, model::AnimatedFakeOmniLightsNode>(
            source, collectOmniShapeLights(shape, properties, t), "animated_fake_omni_lights2");
    } else if (request->type == "spot") {
        const kx::vector<model::FakeSpotLight> lights = collectSpotShapeLights(shape, properties, t);
        // The direction is found before any node is made. A shape spot light without a direction
        // helper is logged and produces nothing.
        const std::optional<osg::Vec3f> direction =
            findLightsDirection(node, UserSettings::instance().getBaseTransform(), request->name);
        if (!direction)
            return;
        auto spot = makeShapeLights<model::FakeSpotLightsNode, model::AnimatedFakeSpotLightsNode>(
            source, lights, "animated_fake_spot_lights2");
        // An empty result means the animation samples were missing; that failure has already been
        // logged.
        if (spot)
            spot->setControlDirection(0, *direction);
        result = spot;
    } else {
        reportUnknownType(*request);
        return;
    }
    // An empty material, for example from a failed shader copy, drops the lights silently.
    if (!result || !result->getMaterial())
        return;
    result->setName(request->name.c_str());
    // Unlike the mesh export, the lights hang from a new node carrying the shape's object offset.
    result->setControlNode(0, appendObjectOffsetNode(parent, node, t, true));
    root->addRenderNode(result);
}
