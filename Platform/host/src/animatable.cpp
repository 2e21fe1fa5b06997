#include "host/animatable.h"

#include <algorithm>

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

Animatable::~Animatable() = default;

void* Animatable::GetInterface(ULONG) { return nullptr; }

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
