/*
 * Transforms the helper's local box corners by its object transform at time 0, then the user's
 * base transform, and writes the resulting box as six floats.
 */
#include "helpers/helper_box.h"

#include "helpers/matrices.h"
#include "settings/user_settings.h"
#include "utils/bounding_boxes.h"

void getHelperBox(float box[6], INode* node, DummyObject* helper) {
    const Box3& local = helper->GetBox();
    const osg::Matrixd m = utils::toMatrixd(node->GetObjectTM(0)) * UserSettings::instance().getBaseTransform();
    model::BoundingBox corners;
    for (int i = 0; i < 3; ++i) {
        corners[i] = local.pmin[i];
        corners[i + 3] = local.pmax[i];
    }
    const model::BoundingBox moved = model::transformBox(corners, m);
    for (int i = 0; i < 6; ++i)
        box[i] = static_cast<float>(moved[i]);
}
