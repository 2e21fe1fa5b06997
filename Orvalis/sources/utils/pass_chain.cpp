/*
 * Holds a static table of named steps, each adapting one pass to a common signature. runPassChain
 * runs them in table order and collects error texts. The table is built once, on first use. The
 * last step, completeBoxes, depends on its own order: the model box is measured before key times
 * are rescaled. The user box then defaults to the model box, and the light box is derived from the
 * model box.
 */
#include "utils/pass_chain.h"

#include "utils/bounding_boxes.h"
#include "utils/collision_shells.h"
#include "utils/key_rescaling.h"
#include "utils/number_node_converter.h"
#include "utils/render_node_merging.h"
#include "utils/texture_channels.h"
#include "utils/transform_optimizer.h"
#include "utils/two_sided.h"
#include "utils/vertex_remap.h"
#include "utils/vertex_welding.h"

namespace model {

namespace {

using Errors = kx::vector<std::string>;

// The boxes a scene helper did not set, then the key times (the model box is measured at the scene's own
// times, before rescaling).
void completeBoxes(RootNode* root, const PassChainSettings& settings, Errors& errors) {
    // A valid preset box is kept. A model with bones and no box gets an error and keeps its
    // invalid box, which the user box then copies.
    if (!isValidBox(root->boundingBox)) {
        if (root->hasBones())
            errors.push_back("Model has bones so it must have manually set bounding box.");
        else
            root->boundingBox = calcBoundingBox(root);
    }
    if (settings.timeScale)
        rescaleAnimationKeys(root, *settings.timeScale);
    // This runs after the model box is filled, so the user box gets the computed value.
    if (!isValidBox(root->userBoundingBox))
        root->userBoundingBox = root->boundingBox;
    // Without lights the light box is emptied, even when one was preset.
    if (root->lightNodes.empty())
        root->lightBoundingBox = kEmptyBox;
    else if (!isValidBox(root->lightBoundingBox))
        root->lightBoundingBox = calcLightsBoundingBox(root);
}

}  // namespace

const kx::vector<PassStep>& passChainSteps() {
    // As a function-local static, the table is built on the first call and shared afterwards.
    static const kx::vector<PassStep> steps{
        {"optimizeTransformations",
         [](RootNode* root, const PassChainSettings&, Errors&) { optimizeTransformations(root); }},
        {"numberNodeConverter", [](RootNode* root, const PassChainSettings&, Errors&) { numberNodeConverter(root); }},
        {"smoothNormals",
         [](RootNode* root, const PassChainSettings& settings, Errors&) {
             // An empty function means no smoothing step.
             if (settings.smoothNormals)
                 settings.smoothNormals(root);
         }},
        {"makeTwoSided", [](RootNode* root, const PassChainSettings&, Errors&) { makeTwoSided(root); }},
        {"optimizeTextureChannels",
         [](RootNode* root, const PassChainSettings&, Errors&) {
             // The count of removed channels is not used by the chain.
             std::uint32_t removed = 0;
             optimizeTextureChannels(root, removed);
         }},
        {"weldVertices", [](RootNode* root, const PassChainSettings&, Errors&) { weldVertices(root, 1e-5f); }},
        {"convertRenderNodesToShells",
         [](RootNode* root, const PassChainSettings&, Errors&) { convertRenderNodesToShells(root); }},
        {"mergeRenderNodes", [](RootNode* root, const PassChainSettings&, Errors&) { mergeRenderNodes(root); }},
        {"removeDuplicateVertices",
         [](RootNode* root, const PassChainSettings&, Errors&) { removeDuplicateVertices(root); }},
        {"boxes", completeBoxes},
    };
    return steps;
}

kx::vector<std::string> runPassChain(RootNode* root, const PassChainSettings& settings) {
    Errors errors;
    // Steps run in table order, and an exception from any step stops the chain there.
    for (const PassStep& step : passChainSteps())
        step.run(root, settings, errors);
    return errors;
}

}  // namespace model
