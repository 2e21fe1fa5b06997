#include "shapes/box_helpers.h"

#include <cmath>

#include "errors/export_errors.h"
#include "helpers/matrices.h"
#include "host/interface.h"
#include "kx/utf8.h"
#include "settings/user_settings.h"
#include "utils/bounding_boxes.h"

namespace {

model::BoundingBox sceneBox(INode* node, DummyObject* helper) {
    const Box3& local = helper->GetBox();
    const model::BoundingBox corners{local.pmin.x, local.pmin.y, local.pmin.z,
                                     local.pmax.x, local.pmax.y, local.pmax.z};
    const TimeValue t = GetCOREInterface()->GetTime();
    return model::transformBox(corners,
                               utils::toMatrixd(node->GetObjectTM(t)) * UserSettings::instance().getBaseTransform());
}

}  // namespace

void exportBoundingBoxHelper(ShapeExportContext& context, INode* node, DummyObject* helper,
                             const model::PropertyList& properties) {
    context.root->boundingBox = sceneBox(node, helper);
    UserSettings& settings = UserSettings::instance();
    float maxFrame = 0.0f;
    if (!model::tryGetFloat(properties, "maxFrame", maxFrame)) {
        settings.setTimeScale(false, 1.0);
        return;
    }
    const float span = static_cast<float>(GetTicksPerFrame()) * maxFrame;
    // Key times are divided by this span: it must be a finite length of time.
    if (!std::isfinite(span) || !(span > 0.0f)) {
        settings.setTimeScale(false, 1.0);
        logExportError("Invalid maxFrame %g in node: %s.\tFile: %s:%d.", static_cast<double>(maxFrame),
                       wide_to_utf8(node->GetName()).c_str(), __FILE__, __LINE__);
        return;
    }
    settings.setTimeScale(true, 4800.0 / span);
}

void exportUserBoxHelper(ShapeExportContext& context, INode* node, DummyObject* helper) {
    context.root->userBoundingBox = sceneBox(node, helper);
}
