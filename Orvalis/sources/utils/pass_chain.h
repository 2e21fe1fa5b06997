// The optimisation stage of an export: the passes over a finished model in their fixed order, then the
// root's boxes and the rescaling of key times. The exporter only calls runPassChain; the steps are listed
// so that tools can time them one by one. Exceptions of the passes (kx::ExtException, std::out_of_range)
// pass through and leave the model part-way optimised. One thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kx/containers.h"
#include "nodes/root_node.h"

namespace model {

struct PassChainSettings {
    // Smooths normals across nodes after number-node conversion; none when empty.
    std::function<void(RootNode*)> smoothNormals;
    // Key times are multiplied by it when set.
    std::optional<double> timeScale;
};

struct PassStep {
    const char* name;
    // Problems for the export's error list go to errors; the step goes on.
    void (*run)(RootNode* root, const PassChainSettings& settings, kx::vector<std::string>& errors);
};

// In order: transforms, number nodes, smoothing, two-sided meshes, texture channels, welding, collision
// shells, merging, de-duplication, then the boxes and key times.
const kx::vector<PassStep>& passChainSteps();

// Runs every step; the returned texts are export errors ("Model has bones so it must have manually set
// bounding box." for a model with bones and no box), the model being complete nonetheless.
kx::vector<std::string> runPassChain(RootNode* root, const PassChainSettings& settings);

}  // namespace model
