// Node type numbers: the vocabulary of the model file. getNodeClassName gives the class string stored for a
// number; it equals the registered name of the class, except that 2, 3 and 4 are stored forms of an
// argument-animation node and 14 has no class.
#pragma once

#include <cstdint>

namespace model {

namespace NodeType {
inline constexpr std::uint32_t ArgAnimatedBone = 0;
inline constexpr std::uint32_t ArgAnimationNode = 1;
inline constexpr std::uint32_t ArgRotationNode = 2;
inline constexpr std::uint32_t ArgScaleNode = 3;
inline constexpr std::uint32_t ArgPositionNode = 4;
inline constexpr std::uint32_t ArgVisibilityNode = 5;
inline constexpr std::uint32_t Bone = 6;
inline constexpr std::uint32_t Connector = 7;
inline constexpr std::uint32_t LightNode = 8;
inline constexpr std::uint32_t LodNode = 9;
inline constexpr std::uint32_t Node = 10;
inline constexpr std::uint32_t RenderNode = 11;
inline constexpr std::uint32_t BillboardNode = 12;
inline constexpr std::uint32_t ShellNode = 13;
inline constexpr std::uint32_t TreeShellNode = 14;
inline constexpr std::uint32_t SegmentsNode = 15;
inline constexpr std::uint32_t RootNode = 16;
inline constexpr std::uint32_t SkinNode = 17;
inline constexpr std::uint32_t TransformNode = 18;
inline constexpr std::uint32_t FakeOmniLightsNode = 19;
inline constexpr std::uint32_t FakeSpotLightsNode = 20;
inline constexpr std::uint32_t AnimatedFakeOmniLightsNode = 21;
inline constexpr std::uint32_t AnimatedFakeSpotLightsNode = 22;
inline constexpr std::uint32_t NumberNode = 23;
inline constexpr std::uint32_t ShellSkinNode = 24;
inline constexpr std::uint32_t FakeSpotLights3Node = 25;
inline constexpr std::uint32_t TmpNumberRoot = 26;
inline constexpr std::uint32_t Count = 27;
}  // namespace NodeType

// Static text; "UNKNOWN_NODE_ID" outside 0..26.
const char* getNodeClassName(std::uint32_t type);

}  // namespace model
