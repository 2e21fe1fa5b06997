#include "walk/scene_walk.h"

#include <algorithm>

#include "errors/export_errors.h"
#include "helpers/helper_box.h"
#include "helpers/scene_lookups.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/texmap.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "lights/light_export.h"
#include "meshes/geometry_dispatch.h"
#include "params_parser.h"
#include "pellmark/IMaterialAttrib.h"
#include "settings/user_settings.h"
#include "shapes/box_helpers.h"
#include "shapes/collision_line.h"
#include "shapes/connector_export.h"
#include "shapes/group_roots.h"
#include "shapes/line_shape.h"
#include "shapes/origin_marker.h"
#include "walk/transform_chain.h"

namespace {

// Geometry objects answering this interface are not exported as geometry.
constexpr ULONG kNotGeometryInterface = 0x10d0;

bool asciiCaseBlindEqual(const std::string& a, const std::string& b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string userText(INode* node) {
    std::string text;
    if (auto* attrib = static_cast<IMaterialAttrib*>(utils::findMaterialAttrib(node->GetMtl())))
        if (const IMaterialDesc* desc = attrib->getDesc())
            text = desc->getUserDefines();
    MSTR own;
    node->GetUserPropBuffer(own);
    return text + wide_to_utf8(own.c_str());
}

}  // namespace

void readNodeParams(INode* node, NodeParams& params) {
    const std::string text = userText(node);
    if (text.empty())
        return;
    try {
        parseParams(text, makeNodeHandlers(params));
    } catch (const kx::ExtException& e) {
        if (UserSettings::instance().getErrorOnInvalidUserDefs())
            logExportError("%s. Node: %s.\tFile: %s:%d.", e.what(), wide_to_utf8(node->GetName()).c_str(), __FILE__,
                           __LINE__);
        params.properties.clear();
        params.arrays.clear();
        params.type = 0;
    }
}

bool mayBecomeConnector(INode* node, const std::string& name) {
    if (name.find("lights_direction") != std::string::npos || name == "ORIGIN")
        return false;
    // Group heads stand for their members and are never connectors.
    if (node->IsGroupHead())
        return false;
    MSTR folder, base, extension;
    BMMSplitFilename(GetCOREInterface()->GetCurFilePath().c_str(), folder, base, extension);
    return !asciiCaseBlindEqual(wide_to_utf8(base.c_str()), name);
}

SceneWalk::SceneWalk(BonesRegistry& bones, GeometryExport& geometry, ShapeExportContext& shapes,
                     FakeLightsExporter& fakeLights, std::uint32_t nodeTotal)
    : bones_(bones), geometry_(geometry), shapes_(shapes), fakeLights_(fakeLights), nodeTotal_(nodeTotal) {
    shapes_.exportNode = [this](const model::Ref<model::Node>& parent, INode* node, const float skinBox[6]) {
        SkinBox box;
        std::copy(skinBox, skinBox + 6, box.begin());
        exportNode(parent, node, box);
    };
}

void SceneWalk::exportNode(model::Ref<model::Node> parent, INode* node, SkinBox skinBox) {
    Interface* ip = GetCOREInterface();
    const std::string name = wide_to_utf8(node->GetName());
    ++nodeIndex_;
    const float share = nodeTotal_ ? float(nodeIndex_) / float(nodeTotal_) * 100.0f : 0.0f;
    ip->ProgressUpdate(static_cast<int>(share), TRUE, nullptr);
    if (ip->GetCancel())
        return;
    if (node->IsHidden() && !UserSettings::instance().getExportHiddenObjects())
        return;

    NodeParams params;
    readNodeParams(node, params);
    const TimeValue t = ip->GetTime();
    parent = buildTransformChain(bones_, std::move(parent), node, params, t, arguments_);

    if (Object* object = node->EvalWorldState(t).obj) {
        bool childrenTaken = false;
        exportObject(parent, node, object, params, skinBox, childrenTaken);
        if (childrenTaken)
            return;
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        if (ip->GetCancel())
            return;
        exportNode(parent, node->GetChildNode(i), skinBox);
    }
}

void SceneWalk::exportObject(model::Ref<model::Node>& parent, INode* node, Object* object, const NodeParams& params,
                             SkinBox& skinBox, bool& childrenTaken) {
    const TimeValue t = GetCOREInterface()->GetTime();
    switch (object->SuperClassID()) {
    case GEOMOBJECT_CLASS_ID:
        if (object->GetInterface(kNotGeometryInterface) || bones_.isBone(node))
            return;
        if (params.type & NODE_FAKE_LIGHTS)
            fakeLights_.exportMeshLights(shapes_.root, parent, node, object, params, t);
        else
            exportGeometryNode(geometry_, parent, node, object, params, t, skinBox);
        return;
    case LIGHT_CLASS_ID:
        exportLight(parent, node, object, wide_to_utf8(node->GetName()).c_str());
        return;
    case SHAPE_CLASS_ID:
        exportShape(parent, node, object, params);
        return;
    case HELPER_CLASS_ID:
        exportHelper(parent, node, object, params, skinBox, childrenTaken);
        return;
    default:
        return;
    }
}

void SceneWalk::exportLight(const model::Ref<model::Node>& parent, INode* node, Object* object, const char* name) {
    const TimeValue t = GetCOREInterface()->GetTime();
    const Class_ID cid = object->ClassID();
    auto* light = dynamic_cast<GenLight*>(object);
    try {
        if (light && cid == OMNI_LIGHT_CLASS_ID)
            exportOmniLight(shapes_.root, parent, node, light, t);
        else if (light && (cid == SPOT_LIGHT_CLASS_ID || cid == FREE_SPOT_LIGHT_CLASS_ID))
            exportSpotLight(shapes_.root, parent, node, light, t);
        else
            logExportError("Unsupported source of light. Node: %s.\tFile: %s:%d.", name, __FILE__, __LINE__);
    } catch (const kx::ExtException& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name, __FILE__, __LINE__);
    }
}

void SceneWalk::exportShape(const model::Ref<model::Node>& parent, INode* node, Object* object,
                            const NodeParams& params) {
    auto* shape = dynamic_cast<ShapeObject*>(object);
    if (!shape)
        return;
    const TimeValue t = GetCOREInterface()->GetTime();
    if (params.type & NODE_FAKE_LIGHTS) {
        fakeLights_.exportShapeLights(shapes_.root, parent, node, shape, params, t);
    } else if (params.type & NODE_COLLISION_LINE) {
        exportCollisionLine(shapes_, parent, node, shape, t);
    } else if (params.type == 0 || (params.type & NODE_RENDERABLE)) {
        try {
            exportLineShape(shapes_, parent, node, shape, t);
        } catch (const kx::ExtException& e) {
            logExportError("%s", e.what());
        }
    }
}

void SceneWalk::exportHelper(const model::Ref<model::Node>& parent, INode* node, Object* object,
                             const NodeParams& params, SkinBox& skinBox, bool& childrenTaken) {
    auto* helper = dynamic_cast<DummyObject*>(object);
    if (!helper)
        return;
    if (params.type & NODE_BOUNDING_BOX)
        exportBoundingBoxHelper(shapes_, node, helper, params.properties);
    if (params.type & NODE_USER_BOX)
        exportUserBoxHelper(shapes_, node, helper);
    if (params.type & NODE_SKIN_BOX)
        getHelperBox(skinBox.data(), node, helper);

    if (params.type & (NODE_LOD_ROOT | NODE_NUMBER_ROOT)) {
        const model::Ref<model::Node> group =
            (params.type & NODE_LOD_ROOT) ? exportLodRoot(shapes_, parent, node, params.properties, skinBox.data())
                                          : exportNumberRoot(shapes_, parent, node, params.properties, skinBox.data());
        if (group) {
            childrenTaken = true;
            return;
        }
    } else if (mayBecomeConnector(node, wide_to_utf8(node->GetName()))) {
        exportConnector(shapes_, parent, node, params);
    }
    readOrigin(shapes_, node);
}
