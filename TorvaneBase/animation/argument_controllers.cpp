#include "animation/argument_controllers.h"

void collectArgumentControllers(ArgumentControllers& out, IKivrel* controller, int slot) {
    if (!controller)
        return;
    for (int i = 0; i < controller->GetControllerCount(); ++i) {
        const int argument = controller->GetEntryArgument(i);
        if (argument < 0)
            continue;
        Control* sub = controller->GetController(i);
        if (!sub)
            continue;
        auto [entry, added] = out.try_emplace(argument);
        if (added)
            entry->second.fill(nullptr);
        entry->second.at(static_cast<std::size_t>(slot)) = sub;
    }
}
