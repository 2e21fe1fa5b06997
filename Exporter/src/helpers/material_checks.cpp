/*
 * Visits the uniforms of every material in the root with a visitor that records nothing, so the
 * returned message list comes back empty.
 */
#include "helpers/material_checks.h"

#include "property_list.h"

namespace utils {

kx::vector<std::string> checkMaterials(model::RootNode* root) {
    kx::vector<std::string> messages;
    for (const auto& material : root->getMaterials())
        model::forEachProperty(material->getUniforms(), [](const model::Ref<model::IProperty>&) {});
    return messages;
}

}  // namespace utils
