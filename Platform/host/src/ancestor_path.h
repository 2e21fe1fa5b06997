// The nodes from the scene's root down to the node whose world transform was computed last, with their relative
// transforms at one time, in one generation of the scene (scene_generation.h). An export asks for a node's world
// transform after its parent's, so a node's ancestors mostly lie on this path: its world transform multiplies along
// one array instead of visiting each ancestor again, which a deep tree with many leaves would do a billion times.
// Host user-interface thread only; one path for the process.
#pragma once

#include <cstdint>
#include <vector>

#include "host/math.h"

class INode;

namespace hoststub {

class AncestorPath {
public:
    // Cuts the path after `parent` when it holds it at t in generation `since`; false otherwise.
    bool endAt(const INode* parent, TimeValue t, std::uint64_t since);
    // An empty path at t in generation `since`.
    void restart(TimeValue t, std::uint64_t since);
    void push(const INode* node, const Matrix3& relative);
    // The world transform of the last node: its relative transform times each ancestor's in turn, from it up.
    Matrix3 world() const;
    // Drops the path when it ends at `node`, whose transform or parent changed.
    void forget(const INode* node);

private:
    TimeValue time_ = 0;
    std::uint64_t generation_ = 0;  // none
    std::vector<const INode*> nodes_;
    std::vector<Matrix3> relatives_;
};

AncestorPath& ancestor_path();

}  // namespace hoststub
