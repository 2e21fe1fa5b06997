/*
 * Walks the transform hierarchy with visitNodes and multiplies times by the factor. Argument
 * animation nodes have the keys of their position, rotation and scale channels rescaled, both key
 * lists in the scale case. Visibility nodes have both ends of every range rescaled. scaleTimes
 * multiplies the time field of each key in a list.
 */
#include "utils/key_rescaling.h"

#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/tree_walk.h"

namespace model {

namespace {

template <class Keys>
void scaleTimes(Keys& keys, double factor) {
    for (auto& key : keys)
        key.time *= factor;
}

}  // namespace

void rescaleAnimationKeys(RootNode* root, double factor) {
    // A root without a transform hierarchy has nothing to rescale.
    if (!root->transformRoot)
        return;
    visitNodes(root->transformRoot, [factor](const Ref<Node>& node) {
        if (auto* animation = dynamic_cast<ArgAnimationNode*>(node.get())) {
            for (auto& channel : animation->getPositionChannels())
                scaleTimes(channel.keys, factor);
            for (auto& channel : animation->getRotationChannels())
                scaleTimes(channel.keys, factor);
            for (auto& channel : animation->getScaleChannels()) {
                scaleTimes(channel.orientationKeys, factor);
                scaleTimes(channel.scaleKeys, factor);
            }
        } else if (auto* visibility = dynamic_cast<ArgVisibilityNode*>(node.get())) {
            for (auto& entry : visibility->getEntries()) {
                for (auto& range : entry.ranges) {
                    range.from *= factor;
                    range.to *= factor;
                }
            }
        }
        return true;
    });
}

}  // namespace model
