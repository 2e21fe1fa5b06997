// While a whole scene is destroyed every object in it goes, so a target that loses a dependent does not tell the
// others that a reference was deleted: with many dependents of one target (nodes sharing one controller) the
// messages alone would cost the square of their number. One thread: the one that destroys the scene.
#pragma once

namespace hoststub {

bool scene_teardown_running();

class SceneTeardown {
public:
    SceneTeardown();
    ~SceneTeardown();
    SceneTeardown(const SceneTeardown&) = delete;
    SceneTeardown& operator=(const SceneTeardown&) = delete;
};

}  // namespace hoststub
