// Global utility plug-ins (super class GUP_CLASS_ID): objects the host creates and starts once when it runs with
// its user interface (hoststub::PluginManager::start_global_utilities) and stops before their module unloads.
#pragma once

#include "host/types.h"

// Answers of GUP::Start.
inline constexpr DWORD GUPRESULT_KEEP = 0x00;
inline constexpr DWORD GUPRESULT_NOKEEP = 0x01;
inline constexpr DWORD GUPRESULT_ABORT = 0x03;

class HOSTSTUB_API GUP {
public:
    virtual ~GUP() = default;
    // GUPRESULT_KEEP keeps the object until the host stops; any other answer has it deleted at once.
    virtual DWORD Start() = 0;
    virtual void Stop() = 0;
    virtual DWORD_PTR Control(DWORD) { return 0; }
    virtual void DeleteThis() { delete this; }
};
