// The argument manager: the one process-wide holder of the current animation argument, the live Kivrel
// controllers and the scene time last used for each argument. Changing the current argument remembers the
// scene time for the argument left, revalidates every controller's active entry, shows the argument in the
// toolbar and moves the time slider to the time remembered for the new one. The remembered times live in
// memory only. Host user-interface thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "host/time.h"
#include "kx/memory.h"

class Kivrel;

class IKivrelManager {
public:
    // -1 when no argument is current.
    virtual int GetCurrentArgument() = 0;
    virtual void SetCurrentArgument(int argument) = 0;

protected:
    ~IKivrelManager() = default;
};

class KivrelManager : public IKivrelManager {
public:
    KivrelManager();

    int GetCurrentArgument() override { return currentArgument; }
    void SetCurrentArgument(int argument) override;

    // The time at which entries of `argument` are evaluated: `now` for the current argument (which is remembered
    // for it), else the time last used for it; an argument never used is entered with time 0.
    TimeValue GetArgumentTime(int argument, TimeValue now);
    // False for null; registering twice changes nothing.
    bool RegisterController(Kivrel* controller);
    // Unknown and null pointers are ignored; the last controller to leave resets the manager.
    void UnregisterController(Kivrel* controller);
    // No current argument (shown in the toolbar), no controllers, no remembered times.
    void Reset();

private:
    std::int32_t currentArgument = -1;
    std::set<Kivrel*, std::less<>, kx::allocator<Kivrel*>> registeredControllers;
    std::map<std::int32_t, TimeValue, std::less<>, kx::allocator<std::pair<const std::int32_t, TimeValue>>>
        argumentTimes;
};

// The plug-in's one manager.
KivrelManager& kivrelManager();
