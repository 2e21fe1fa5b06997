// Animatable: the base of every host object. Class identity, interfaces, sub-animatables (the tree of animatable
// parts that track views and scripts walk, each with a display name), keys and the key tools, the custom-attribute
// container, and application data chunks: blocks of bytes that any plug-in may attach to an object under
// (owner class id, owner super class, sub-id). The defaults describe an object with no parts, no keys and no
// parameter blocks. Objects belong to the host, which deletes them with DeleteThis. Host user-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "host/time.h"
#include "host/types.h"

class Interface;
class ICustAttribContainer;
class IParamBlock2;
class IGraphObjectManager;

// The interface id whose answer is the controller of an animatable parameter (null for a constant one).
inline constexpr ULONG I_CONTROL = 0x1010;

// One chunk; the object holding it owns its bytes. `data` is null when `length` is 0.
struct HOSTSTUB_API AppDataChunk {
    Class_ID classID;
    SClass_ID superClassID = 0;
    DWORD subID = 0;
    DWORD length = 0;
    void* data = nullptr;
};

// How a value is measured for display; controllers ask their dependents for it.
class HOSTSTUB_API ParamDimension {
public:
    virtual ~ParamDimension() = default;
    virtual float Convert(float value) { return value; }
};
HOSTSTUB_API ParamDimension* defaultDim();

// Key indices that a track view hit.
using TrackHitTab = std::vector<int>;

struct SvGraphNodeReference {
    void* gNode = nullptr;
    int stat = 0;
};

inline constexpr int TRACKPARAMS_NONE = 0;
inline constexpr int TRACKPARAMS_KEY = 1;
inline constexpr int TRACKPARAMS_WHOLE = 2;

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
    // Gives back an interface that GetInterface handed out.
    virtual void ReleaseInterface(ULONG id, void* i);
    virtual void DeleteThis() { delete this; }

    // Sub-animatables: i from 0 to NumSubs() - 1; an object may answer SubAnim for further indices too.
    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int i);
    // The display name of sub-animatable i; empty for an index it does not have.
    virtual MSTR SubAnimName(int i, bool localized = true);
    // The reference index that holds sub-animatable i, or -1.
    virtual int SubNumToRefNum(int i);
    // Puts `control` in place of sub-animatable i; FALSE when the object refuses.
    virtual BOOL AssignController(Animatable* control, int subAnim);

    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int i);
    virtual IParamBlock2* GetParamBlockByID(short id);

    // Keys. An object without keys answers 0 keys and ignores the key tools.
    virtual int NumKeys() { return 0; }
    virtual TimeValue GetKeyTime(int index);
    virtual BOOL GetNextKeyTime(TimeValue t, DWORD flags, TimeValue& next);
    virtual void CopyKeysFromTime(TimeValue from, TimeValue to, DWORD flags);
    virtual void DeleteKeyAtTime(TimeValue t);
    virtual BOOL IsKeyAtTime(TimeValue t, DWORD flags);
    // Appends the key times inside `range`; answers how many it appended.
    virtual int GetKeyTimes(std::vector<TimeValue>& times, Interval range, DWORD flags);
    virtual int GetKeySelState(std::vector<bool>& selected, Interval range, DWORD flags);
    virtual void DeleteKeys(DWORD flags);
    virtual void SelectKeys(TrackHitTab& hits, DWORD flags);
    virtual BOOL IsKeySelected(int index);
    virtual void CloneSelectedKeys(BOOL offset = FALSE);
    virtual void AddNewKey(TimeValue t, DWORD flags);
    // The times the object's animation spans; NEVER without keys.
    virtual Interval GetTimeRange(DWORD flags);

    // Editing in the host's panels and track view.
    virtual void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev = nullptr);
    virtual void EndEditParams(Interface* ip, ULONG flags, Animatable* next = nullptr);
    virtual void EditTrackParams(TimeValue t, ParamDimension* dim, const MCHAR* name, HWND parent, Interface* ip,
                                 DWORD flags);
    virtual int TrackParamsType() { return TRACKPARAMS_NONE; }
    virtual ParamDimension* GetParamDimension(int i);
    virtual void MouseCycleStarted(TimeValue t);
    virtual void MouseCycleCompleted(TimeValue t);
    virtual SvGraphNodeReference SvTraverseAnimGraph(IGraphObjectManager* gom, Animatable* owner, int id,
                                                     DWORD flags);
    // The host's standard schematic traversal, for objects that keep it.
    SvGraphNodeReference SvStdTraverseAnimGraph(IGraphObjectManager* gom, Animatable* owner, int id, DWORD flags);

    // The custom-attribute container, or null until one is allocated; the object owns it.
    ICustAttribContainer* GetCustAttribContainer() { return custAttribs_; }
    // Makes an empty container when the object has none.
    void AllocCustAttribContainer();
    void DeleteCustAttribContainer();

    // Copies `length` bytes of `data`; a chunk with the same key is replaced.
    void AddAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid, DWORD length, const void* data);
    // The chunk with this key, or null. Valid until the chunk is replaced or removed.
    AppDataChunk* GetAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid);
    BOOL RemoveAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid);
    void ClearAllAppData();

private:
    struct AppData;
    std::unique_ptr<AppData> appData_;
    ICustAttribContainer* custAttribs_ = nullptr;
};
