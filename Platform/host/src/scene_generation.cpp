#include "scene_generation.h"

namespace hoststub {
namespace {

std::uint64_t generation = 1;  // 0 is no generation: what a node kept before any

}  // namespace

std::uint64_t scene_generation() { return generation; }

void scene_changed() { ++generation; }

}  // namespace hoststub
