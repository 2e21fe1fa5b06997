// The process-wide state behind the core interface.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/scene.h"

namespace hoststub {

struct HostState {
    std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    std::vector<INode*> selection;
    std::map<int, MSTR> dirs;
    MSTR version = u"1.0.0.0";
    TimeValue time = 0;
    int ticksPerFrame = 160;
    BOOL animating = FALSE;
    BOOL cancel = FALSE;
    int cancelPolls = -1;  // scripted: GetCancel calls left that answer false
};

HostState& host_state();

}  // namespace hoststub
