// Animatable: the base of every host object. Class identity, interfaces, and application data chunks: blocks of
// bytes that any plug-in may attach to an object under (owner class id, owner super class, sub-id).
// Objects belong to the host, which deletes them with DeleteThis. Host user-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "host/types.h"

// One chunk; the object holding it owns its bytes. `data` is null when `length` is 0.
struct HOSTSTUB_API AppDataChunk {
    Class_ID classID;
    SClass_ID superClassID = 0;
    DWORD subID = 0;
    DWORD length = 0;
    void* data = nullptr;
};

class HOSTSTUB_API Animatable {
public:
    Animatable();
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;
    virtual ~Animatable();

    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() { return 0; }
    virtual void GetClassName(MSTR& name) { name.clear(); }
    // An interface of the object by its id; null when it has none.
    virtual void* GetInterface(ULONG id);
    virtual void DeleteThis() { delete this; }

    // Copies `length` bytes of `data`; a chunk with the same key is replaced.
    void AddAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid, DWORD length, const void* data);
    // The chunk with this key, or null. Valid until the chunk is replaced or removed.
    AppDataChunk* GetAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid);
    BOOL RemoveAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid);
    void ClearAllAppData();

private:
    struct AppData;
    std::unique_ptr<AppData> appData_;
};

class HOSTSTUB_API ReferenceTarget : public Animatable {};
