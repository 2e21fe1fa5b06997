// Small reference-graph objects for the host stand-in's tests: a target that counts its live instances and a
// holder with a fixed number of reference slots that keeps every message it is sent.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace graph_test {

struct Message {
    ReferenceTarget* from;
    RefMessage message;
    PartID part;
    bool operator==(const Message&) const = default;
};

// Every live Target and Holder; a test fixture checks it returns to zero.
inline int& live() {
    static int count = 0;
    return count;
}

class Target : public CustAttrib {
public:
    explicit Target(int tag = 0) : tag(tag) { ++live(); }
    ~Target() override { --live(); }
    Class_ID ClassID() override { return Class_ID(0x7e57, 1); }
    RefTargetHandle Clone(RemapDir& remap) override {
        auto* copy = new Target(tag + 100);
        BaseClone(this, copy, remap);
        return copy;
    }
    int tag;
};

class Holder : public ReferenceTarget {
public:
    explicit Holder(int slots = 2) : refs(slots, nullptr) { ++live(); }
    ~Holder() override { --live(); }
    Class_ID ClassID() override { return Class_ID(0x7e57, 2); }
    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < NumRefs())
            refs[i] = t;
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle from, PartID& part, RefMessage message,
                               BOOL) override {
        received.push_back({from, message, part});
        return answer;
    }
    RefTargetHandle Clone(RemapDir& remap) override {
        auto* copy = new Holder(NumRefs());
        for (int i = 0; i < NumRefs(); ++i)
            copy->ReplaceReference(i, remap.CloneRef(refs[i]));
        return copy;
    }

    std::vector<RefTargetHandle> refs;
    std::vector<Message> received;
    RefResult answer = REF_SUCCEED;
};

}  // namespace graph_test
