/*
 * Keeps the current argument, the time last seen at each argument, and the registered controllers.
 * SetCurrentArgument saves the present time under the old argument, makes each registered
 * controller refresh its active entry, then moves the time to where the new argument was left, 0
 * the first time. When the last controller unregisters, everything is reset.
 */
#include "kivrel_manager.h"

#include <vector>

#include "argument_toolbar_link.h"
#include "host/interface.h"
#include "kivrel.h"

KivrelManager::KivrelManager() { Reset(); }

void KivrelManager::SetCurrentArgument(int argument) {
    Interface* ip = GetCOREInterface();
    const TimeValue now = ip->GetTime();
    argumentTimes[currentArgument] = now;
    // Called before currentArgument changes: at argument 3, time 50, switching to unseen 5 gives 0
    // and stores 50 under 3; returning to 3 gives 50.
    const TimeValue target = GetArgumentTime(argument, now);
    currentArgument = argument;
    pushArgumentToToolbar(argument);
    // A refresh may make controllers come or go; walk a copy.
    const std::vector<Kivrel*> controllers(registeredControllers.begin(), registeredControllers.end());
    for (Kivrel* c : controllers)
        if (registeredControllers.count(c))
            c->RefreshActiveEntry();
    ip->SetTime(target, TRUE);
}

TimeValue KivrelManager::GetArgumentTime(int argument, TimeValue now) {
    if (argument == currentArgument)
        return argumentTimes[argument] = now;
    // try_emplace records 0 for an unseen argument without overwriting a stored time.
    return argumentTimes.try_emplace(argument, 0).first->second;
}

bool KivrelManager::RegisterController(Kivrel* controller) {
    if (!controller)
        return false;
    registeredControllers.insert(controller);
    return true;
}

void KivrelManager::UnregisterController(Kivrel* controller) {
    // Unregistering an unknown pointer erases nothing and never resets.
    if (registeredControllers.erase(controller) && registeredControllers.empty())
        Reset();
}

void KivrelManager::Reset() {
    // -1 means no current argument.
    currentArgument = -1;
    pushArgumentToToolbar(-1);
    registeredControllers.clear();
    argumentTimes.clear();
}

namespace {

// Made when the plug-in loads, before any controller can exist.
KivrelManager manager;

}  // namespace

KivrelManager& kivrelManager() { return manager; }
