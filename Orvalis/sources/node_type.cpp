/*
 * Maps a node type number to its stored class string through a table indexed by the NodeType
 * constants, so the names must stay in the same order as those constants.
 */
#include "node_type.h"

namespace model {

const char* getNodeClassName(std::uint32_t type) {
    static const char* const names[NodeType::Count] = {
        "model::ArgAnimatedBone",     "model::ArgAnimationNode",    "model::ArgRotationNode",
        "model::ArgScaleNode",        "model::ArgPositionNode",     "model::ArgVisibilityNode",
        "model::Bone",                "model::Connector",           "model::LightNode",
        "model::LodNode",             "model::Node",                "model::RenderNode",
        "model::BillboardNode",       "model::ShellNode",           "model::TreeShellNode",
        "model::SegmentsNode",        "model::RootNode",            "model::SkinNode",
        "model::TransformNode",       "model::FakeOmniLightsNode",  "model::FakeSpotLightsNode",
        "model::AnimatedFakeOmniLightsNode", "model::AnimatedFakeSpotLightsNode", "model::NumberNode",
        "model::ShellSkinNode",       "model::FakeSpotLights3Node", "model::TmpNumberRoot",
    };
    // The number is unsigned, so only values of Count or more fall back; e.g. 16 gives
    // "model::RootNode" and 27 gives "UNKNOWN_NODE_ID".
    return type < NodeType::Count ? names[type] : "UNKNOWN_NODE_ID";
}

}  // namespace model
