#include "host/animatable.h"

#include <algorithm>

#include "host/cust_attrib.h"
#include "hoststub_log.h"

struct Animatable::AppData {
    struct Stored {
        AppDataChunk chunk;
        std::vector<BYTE> bytes;
    };
    // First-added order; unique_ptr keeps each chunk's address while others come and go.
    std::vector<std::unique_ptr<Stored>> chunks;

    auto find(Class_ID cid, SClass_ID sid, DWORD sbid) {
        return std::find_if(chunks.begin(), chunks.end(), [&](const auto& s) {
            return s->chunk.classID == cid && s->chunk.superClassID == sid && s->chunk.subID == sbid;
        });
    }
};

Animatable::Animatable() : appData_(std::make_unique<AppData>()) {}

Animatable::~Animatable() { DeleteCustAttribContainer(); }

void* Animatable::GetInterface(ULONG) { return nullptr; }

void Animatable::ReleaseInterface(ULONG, void*) {}

Animatable* Animatable::SubAnim(int) { return nullptr; }

MSTR Animatable::SubAnimName(int, bool) { return {}; }

int Animatable::SubNumToRefNum(int) { return -1; }

BOOL Animatable::AssignController(Animatable*, int) { return FALSE; }

IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }

IParamBlock2* Animatable::GetParamBlockByID(short) { return nullptr; }

TimeValue Animatable::GetKeyTime(int) { return 0; }

BOOL Animatable::GetNextKeyTime(TimeValue, DWORD, TimeValue&) { return FALSE; }

void Animatable::CopyKeysFromTime(TimeValue, TimeValue, DWORD) {}

void Animatable::DeleteKeyAtTime(TimeValue) {}

BOOL Animatable::IsKeyAtTime(TimeValue, DWORD) { return FALSE; }

int Animatable::GetKeyTimes(std::vector<TimeValue>&, Interval, DWORD) { return 0; }

int Animatable::GetKeySelState(std::vector<bool>&, Interval, DWORD) { return 0; }

void Animatable::DeleteKeys(DWORD) {}

void Animatable::SelectKeys(TrackHitTab&, DWORD) {}

BOOL Animatable::IsKeySelected(int) { return FALSE; }

void Animatable::CloneSelectedKeys(BOOL) {}

void Animatable::AddNewKey(TimeValue, DWORD) {}

Interval Animatable::GetTimeRange(DWORD) { return NEVER; }

void Animatable::BeginEditParams(Interface*, ULONG, Animatable*) {}

void Animatable::EndEditParams(Interface*, ULONG, Animatable*) {}

void Animatable::EditTrackParams(TimeValue, ParamDimension*, const MCHAR*, HWND, Interface*, DWORD) {}

ParamDimension* defaultDim() {
    static ParamDimension dim;
    return &dim;
}

ParamDimension* Animatable::GetParamDimension(int) { return defaultDim(); }

void Animatable::MouseCycleStarted(TimeValue) {}

void Animatable::MouseCycleCompleted(TimeValue) {}

SvGraphNodeReference Animatable::SvTraverseAnimGraph(IGraphObjectManager*, Animatable*, int, DWORD) { return {}; }

SvGraphNodeReference Animatable::SvStdTraverseAnimGraph(IGraphObjectManager*, Animatable*, int id, DWORD) {
    hoststub::recordf("SvStdTraverseAnimGraph(%d)", id);
    return {};
}

void Animatable::AllocCustAttribContainer() {
    if (!custAttribs_)
        custAttribs_ = new ICustAttribContainer(this);
}

void Animatable::DeleteCustAttribContainer() {
    if (ICustAttribContainer* c = custAttribs_) {
        custAttribs_ = nullptr;
        c->DeleteThis();
    }
}

void Animatable::AddAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid, DWORD length, const void* data) {
    hoststub::recordf("AddAppDataChunk(%#x,%#x,%#x,%u)", unsigned(cid.PartA()), unsigned(cid.PartB()), unsigned(sid),
                      unsigned(sbid));
    auto stored = std::make_unique<AppData::Stored>();
    stored->bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + (data ? length : 0));
    stored->chunk = AppDataChunk{cid, sid, sbid, DWORD(stored->bytes.size()),
                                 stored->bytes.empty() ? nullptr : stored->bytes.data()};
    auto it = appData_->find(cid, sid, sbid);
    if (it != appData_->chunks.end())
        *it = std::move(stored);
    else
        appData_->chunks.push_back(std::move(stored));
}

AppDataChunk* Animatable::GetAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid) {
    hoststub::recordf("GetAppDataChunk(%#x,%#x,%#x,%u)", unsigned(cid.PartA()), unsigned(cid.PartB()), unsigned(sid),
                      unsigned(sbid));
    auto it = appData_->find(cid, sid, sbid);
    return it == appData_->chunks.end() ? nullptr : &(*it)->chunk;
}

BOOL Animatable::RemoveAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sbid) {
    auto it = appData_->find(cid, sid, sbid);
    if (it == appData_->chunks.end())
        return FALSE;
    appData_->chunks.erase(it);
    return TRUE;
}

void Animatable::ClearAllAppData() { appData_->chunks.clear(); }
