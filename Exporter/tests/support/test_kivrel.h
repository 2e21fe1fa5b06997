// A small argument controller for the readers' tests: entries of (argument, sub-controller) and a static value
// that GetStaticValue writes as the given type. Sub-controllers are borrowed; nothing is saved or notified.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "kivrel/IKivrel.h"

class TestKivrel : public IKivrel {
public:
    template <class StaticValue>
    TestKivrel(Class_ID cid, std::vector<std::pair<int, Control*>> entries, const StaticValue& rest)
        : cid_(cid), entries_(std::move(entries)), rest_(sizeof rest) {
        std::memcpy(rest_.data(), &rest, sizeof rest);
    }

    Class_ID ClassID() override { return cid_; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    // A parameter answers its controller.
    void* GetInterface(ULONG id) override { return id == I_CONTROL ? this : Control::GetInterface(id); }
    void GetValue(TimeValue, void*, Interval&, GetSetMethod) override {}
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}

    void GetStaticValue(void* value, GetSetMethod) override { std::memcpy(value, rest_.data(), rest_.size()); }
    void SetArgValue(int, TimeValue, void*) override {}
    void SetStaticMode(bool) override {}
    bool IsStaticMode() override { return false; }
    int GetControllerCount() override { return int(entries_.size()); }
    Control* GetController(int i) override { return valid(i) ? entries_[i].second : nullptr; }
    int AppendController(Control*) override { return -1; }
    int AppendNewController() override { return -1; }
    bool RemoveController(int) override { return false; }
    int GetActiveIndex() override { return -1; }
    void SetActiveIndex(int) override {}
    MSTR GetEntryName(int) override { return u"Event"; }
    int GetEntryArgument(int i) override { return valid(i) ? entries_[i].first : -1; }
    bool SetEntryName(int, const MSTR&) override { return false; }
    bool SetEntryArgument(int, int) override { return false; }
    void ActivateByCurrentArgument() override {}
    bool RemoveByCurrentArgument() override { return false; }

private:
    bool valid(int i) const { return i >= 0 && i < int(entries_.size()); }

    Class_ID cid_;
    std::vector<std::pair<int, Control*>> entries_;
    std::vector<unsigned char> rest_;
};
