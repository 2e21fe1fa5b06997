/*
 * Writes a graph of ReferenceTargets, starting at a root, into nested chunks and rebuilds it from
 * those bytes. save_object numbers objects in the order it first meets them and writes one object
 * chunk each. The chunk holds the class ids, the object's own saved data and the indices of its
 * references and custom attributes, with -1 for null. load_object first parses every record and
 * checks the indices for range and cycles. It then creates only the records reachable from record
 * 0, wires references and attributes, and deletes reached objects that end up with no dependents.
 * On failure it deletes everything it created and returns an empty result.
 */
#include "host/object_io.h"

#include <map>

#include "host/cust_attrib.h"
#include "host/plugin_manager.h"

namespace hoststub {
namespace {

// objectChunk encloses one object, and the other four ids are read only as its sub-chunks.
constexpr USHORT objectChunk = 0x4010;
constexpr USHORT classChunk = 0x4011;
constexpr USHORT dataChunk = 0x4012;
constexpr USHORT refsChunk = 0x4013;
constexpr USHORT attribsChunk = 0x4014;

// One object as saved, before it is created.
struct Record {
    // sid and cid are only meaningful when haveClass is set, and read_record fails a record that
    // never sets it.
    SClass_ID sid = 0;
    Class_ID cid;
    // Comes from ILoad::Rest and is only used inside load_object while its input bytes are still
    // alive.
    const BYTE* data = nullptr;
    std::size_t size = 0;
    // Indices into the record list, where -1 stands for an empty slot.
    std::vector<std::int32_t> refs;
    std::vector<std::int32_t> attribs;
    bool haveClass = false;
};

void write_indices(ISave& save, USHORT id, const std::vector<std::int32_t>& indices) {
    ULONG written = 0;
    save.BeginChunk(id);
    // Each index is written as four raw bytes, and read_indices reads them back least significant
    // byte first.
    save.Write(indices.data(), ULONG(indices.size() * 4), &written);
    save.EndChunk();
}

// The count comes from the chunk's length, which the loader has already checked against the data.
IOResult read_indices(ILoad& load, std::vector<std::int32_t>& out) {
    std::size_t size = 0;
    const BYTE* at = load.Rest(&size);
    // A length that is not a multiple of four is rejected; for example, 10 bytes fails.
    if (size % 4)
        return IO_ERROR;
    out.resize(size / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int32_t(DWORD(at[4 * i]) | DWORD(at[4 * i + 1]) << 8 | DWORD(at[4 * i + 2]) << 16 |
                              DWORD(at[4 * i + 3]) << 24);
    return IO_OK;
}

IOResult read_record(ILoad& load, Record& rec) {
    IOResult r;
    while ((r = load.OpenChunk()) == IO_OK) {
        IOResult step = IO_OK;
        switch (load.CurChunkID()) {
        case classChunk: {
            // Three words in the order save_object writes them: the super class id, then the two
            // Class_ID parts.
            ULONG words[3];
            ULONG read = 0;
            step = load.Read(words, sizeof words, &read);
            rec.sid = words[0];
            rec.cid = Class_ID(words[1], words[2]);
            // The fields are assigned even after a short read, but haveClass is set only if the
            // read succeeded.
            rec.haveClass = step == IO_OK;
            break;
        }
        case dataChunk:
            rec.data = load.Rest(&rec.size);
            break;
        case refsChunk:
            step = read_indices(load, rec.refs);
            break;
        case attribsChunk:
            step = read_indices(load, rec.attribs);
            break;
        // Unknown sub-chunks are skipped, so extra chunks do not fail a load.
        default:
            break;
        }
        load.CloseChunk();
        if (step != IO_OK)
            return IO_ERROR;
    }
    // The loop normally ends with IO_END when the object's sub-chunks run out; any other result,
    // or a missing class chunk, is an error.
    return r == IO_END && rec.haveClass ? IO_OK : IO_ERROR;
}

// Every index in range, no cycle; marks what the root reaches. Iterative: the data decides the depth.
bool check_graph(const std::vector<Record>& records, std::vector<bool>& reached) {
    // References and attributes are merged into one edge list per record. -1 is allowed and
    // ignored here; with 3 records, an index of 3 or of -2 fails.
    const int n = int(records.size());
    std::vector<std::vector<std::int32_t>> out(n);
    for (int i = 0; i < n; ++i) {
        out[i] = records[i].refs;
        out[i].insert(out[i].end(), records[i].attribs.begin(), records[i].attribs.end());
        for (std::int32_t to : out[i])
            if (to < -1 || to >= n)
                return false;
    }
    // Depth-first search with three colours: reaching a Grey node means an edge back into the
    // current path, which is a cycle.
    enum Colour : char { White, Grey, Black };
    std::vector<Colour> colour(n, White);
    for (int start = 0; start < n; ++start) {
        if (colour[start] != White)
            continue;
        std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
        colour[start] = Grey;
        while (!stack.empty()) {
            // node and next refer into stack.back(), and they are used only before emplace_back,
            // which may reallocate the stack.
            auto& [node, next] = stack.back();
            if (next == out[node].size()) {
                colour[node] = Black;
                stack.pop_back();
                continue;
            }
            const std::int32_t to = out[node][next++];
            if (to < 0)
                continue;
            if (colour[to] == Grey)
                return false;
            if (colour[to] == White) {
                colour[to] = Grey;
                stack.emplace_back(to, 0);
            }
        }
    }
    // Second pass: plain reachability from record 0, the root, following both reference and
    // attribute edges.
    reached.assign(n, false);
    std::vector<int> todo{0};
    reached[0] = true;
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        for (std::int32_t to : out[i])
            if (to >= 0 && !reached[to]) {
                reached[to] = true;
                todo.push_back(to);
            }
    }
    return true;
}

}  // namespace

std::vector<BYTE> save_object(ReferenceTarget* root) {
    std::vector<ReferenceTarget*> order;
    std::map<ReferenceTarget*, std::int32_t> index;
    // Gives each distinct target one index the first time it is seen and queues it, so a shared
    // target is written only once; null becomes -1.
    auto number = [&](ReferenceTarget* t) -> std::int32_t {
        if (!t)
            return -1;
        auto [it, added] = index.emplace(t, std::int32_t(order.size()));
        if (added)
            order.push_back(t);
        return it->second;
    };
    ISave save;
    // A null root gives no bytes, which load_object rejects because it finds no records.
    if (!root)
        return {};
    number(root);
    // order grows while it is being walked, so every object reachable through references or
    // attributes gets its own chunk, with the root at index 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        ReferenceTarget* object = order[i];
        std::vector<std::int32_t> refs, attribs;
        for (int r = 0; r < object->NumRefs(); ++r)
            refs.push_back(number(object->GetReference(r)));
        if (ICustAttribContainer* c = object->GetCustAttribContainer())
            for (int a = 0; a < c->GetNumCustAttribs(); ++a)
                attribs.push_back(number(c->GetCustAttrib(a)));
        save.BeginChunk(objectChunk);
        save.BeginChunk(classChunk);
        const ULONG words[3] = {object->SuperClassID(), object->ClassID().PartA(), object->ClassID().PartB()};
        ULONG written = 0;
        save.Write(words, sizeof words, &written);
        save.EndChunk();
        save.BeginChunk(dataChunk);
        object->Save(&save);
        save.EndChunk();
        write_indices(save, refsChunk, refs);
        // The attribute chunk is written whenever a container exists, even an empty one.
        if (object->GetCustAttribContainer())
            write_indices(save, attribsChunk, attribs);
        save.EndChunk();
    }
    return save.bytes();
}

ReferenceTarget* create_and_load(SClass_ID sid, Class_ID cid, const BYTE* data, std::size_t size,
                                 const PluginManager& classes) {
    // TRUE marks the creation as part of a load.
    ReferenceTarget* object = classes.create_object(sid, cid, TRUE);
    if (!object)
        return nullptr;
    ILoad load(data, size);
    if (object->Load(&load) != IO_OK) {
        // A failed Load deletes the new object, so the caller only ever receives objects that
        // loaded.
        object->DeleteThis();
        return nullptr;
    }
    return object;
}

int restore_references(ReferenceTarget* object, const std::vector<ReferenceTarget*>& refs,
                       const std::vector<CustAttrib*>& attribs) {
    // Returns the first slot whose ReplaceReference fails, or -1 if none fails. Null entries and
    // slots beyond the object's NumRefs are skipped.
    for (int k = 0; k < int(refs.size()) && k < object->NumRefs(); ++k)
        if (refs[k] && object->ReplaceReference(k, refs[k]) != REF_SUCCEED)
            return k;
    if (!attribs.empty()) {
        object->AllocCustAttribContainer();
        for (CustAttrib* a : attribs)
            object->GetCustAttribContainer()->AppendCustAttrib(a);
    }
    return -1;
}

LoadedObject load_object(const std::vector<BYTE>& bytes, const PluginManager& classes) {
    std::vector<Record> records;
    ILoad load(bytes);
    IOResult r;
    while ((r = load.OpenChunk()) == IO_OK) {
        // Top-level chunks other than object chunks are skipped.
        if (load.CurChunkID() == objectChunk) {
            records.emplace_back();
            if (read_record(load, records.back()) != IO_OK)
                return {};
        }
        load.CloseChunk();
    }
    std::vector<bool> reached;
    if (r != IO_END || records.empty() || !check_graph(records, reached))
        return {};

    std::vector<ReferenceTarget*> objects(records.size(), nullptr);
    auto fail = [&]() -> LoadedObject {
        for (ReferenceTarget* o : objects)
            if (o)
                o->DeleteThis();
        return {};
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Unreached records are never created; their slots stay null and are skipped by every
        // later pass.
        if (!reached[i])
            continue;
        objects[i] = create_and_load(records[i].sid, records[i].cid, records[i].data, records[i].size, classes);
        if (!objects[i])
            return fail();
    }
    // Every attribute index of a created object must name a custom-attribute object, because the
    // static_cast in the wiring loop depends on it. Reachability follows attribute edges, so
    // objects[a] exists here.
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::int32_t a : records[i].attribs)
            if (objects[i] && a >= 0 && objects[a]->SuperClassID() != CUST_ATTRIB_CLASS_ID)
                return fail();
    // Once references hold objects, deleting the objects nothing references takes the others along.
    auto failWithReferences = [&]() -> LoadedObject {
        std::vector<ReferenceTarget*> unreferenced;
        for (ReferenceTarget* o : objects)
            if (o && o->Dependents().empty())
                unreferenced.push_back(o);
        for (ReferenceTarget* o : unreferenced)
            o->DeleteThis();
        return {};
    };
    // References last, so that each object's NumRefs is what its own data made it.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!objects[i])
            continue;
        std::vector<ReferenceTarget*> refs;
        for (std::int32_t r : records[i].refs)
            refs.push_back(r >= 0 ? objects[r] : nullptr);
        std::vector<CustAttrib*> attribs;
        for (std::int32_t a : records[i].attribs)
            attribs.push_back(a >= 0 ? static_cast<CustAttrib*>(objects[a]) : nullptr);
        if (restore_references(objects[i], refs, attribs) >= 0)
            return failWithReferences();
    }
    // A saved reference the object no longer has leaves its target unheld. Nothing else references an unheld
    // object, so deleting one never deletes another of the list.
    std::vector<ReferenceTarget*> unheld;
    // Starts at 1 so that the root, which nothing holds, is kept and returned.
    for (std::size_t i = 1; i < objects.size(); ++i)
        if (objects[i] && objects[i]->Dependents().empty())
            unheld.push_back(objects[i]);
    for (ReferenceTarget* o : unheld)
        o->DeleteThis();
    return {IO_OK, objects[0]};
}

}  // namespace hoststub
