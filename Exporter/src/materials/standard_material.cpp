/*
 * Both helpers go through asStdMat, which checks the class id before the dynamic_cast, so a null
 * or foreign material yields null.
 */
#include "materials/standard_material.h"

namespace {

StdMat* asStdMat(Mtl* material) {
    if (!material || material->ClassID() != STANDARD_MTL_CLASS_ID)
        return nullptr;
    return dynamic_cast<StdMat*>(material);
}

}  // namespace

StdMat2* asStandardMaterial(Mtl* material) { return dynamic_cast<StdMat2*>(asStdMat(material)); }

bool isTwoSidedMaterial(Mtl* material) {
    if (material && material->ClassID() == SHELL_MTL_CLASS_ID)
        material = material->GetSubMtl(1);
    StdMat* standard = asStdMat(material);
    return standard && standard->GetTwoSided();
}
