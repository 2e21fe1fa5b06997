// What the Kivrel tests share: a fixture that gives the plug-in a module handle, records what the manager shows
// in the toolbar and puts the host, the animate mode and the manager back afterwards; and a dependent that owns
// one controller and records the messages it receives.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "argument_toolbar_link.h"
#include "host/interface.h"
#include "host/key_control.h"
#include "host/testing/calls.h"
#include "host/testing/reset.h"
#include "host/text.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"
#include "kivrel_resources.h"

namespace kivrel_test {

// Holds one reference, so the controller lives as long as its owner, and notes each message.
class Owner : public ReferenceMaker {
public:
    explicit Owner(ReferenceTarget* target) { ReplaceReference(0, target); }
    ~Owner() override { DeleteAllRefs(); }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target_; }
    void SetReference(int, RefTargetHandle t) override { target_ = t; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message, BOOL) override {
        messages.push_back(message);
        if (message == REFMSG_GET_CONTROL_DIM && dimension)
            *reinterpret_cast<ParamDimension**>(part) = dimension;
        return REF_SUCCEED;
    }

    int count(RefMessage message) const { return int(std::count(messages.begin(), messages.end(), message)); }

    std::vector<RefMessage> messages;
    ParamDimension* dimension = nullptr;

private:
    ReferenceTarget* target_ = nullptr;
};

class KivrelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setKivrelModuleHandle(reinterpret_cast<HINSTANCE>(this));
        shown().clear();
        connectArgumentToolbar([](int argument) { shown().push_back(argument); });
    }
    void TearDown() override {
        owners_.clear();
        kivrelManager().Reset();
        connectArgumentToolbar(nullptr);
        setKivrelModuleHandle(nullptr);
        AnimateOff();
        hoststub::testing::reset_host();
    }

    // A new controller that lives until the test ends (or its owner is dropped).
    template <class T = FloatKivrelControl>
    T* make(BOOL loading = FALSE) {
        auto* c = new T(loading);
        owners_.push_back(std::make_unique<Owner>(c));
        return c;
    }
    Owner& owner(int i = 0) { return *owners_.at(i); }
    void drop(int i) { owners_.erase(owners_.begin() + i); }

    static std::vector<int>& shown() {
        static std::vector<int> values;
        return values;
    }
    static TimeValue now() { return GetCOREInterface()->GetTime(); }
    static void moveTo(TimeValue t) { GetCOREInterface()->SetTime(t); }

    std::vector<std::unique_ptr<Owner>> owners_;
};

// Sets a controller's value at time 0 without keys, whatever its kind.
template <class V>
void setConstant(Control* c, V value) {
    const bool animating = Animating();
    AnimateOff();
    c->SetValue(0, &value, 1, CTRL_ABSOLUTE);
    if (animating)
        AnimateOn();
}

template <class V>
V absoluteAt(Control* c, TimeValue t) {
    V value{};
    Interval valid = FOREVER;
    c->GetValue(t, &value, valid, CTRL_ABSOLUTE);
    return value;
}

inline void expectNear(float a, float b) { EXPECT_NEAR(a, b, 1e-4); }
inline void expectNear(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}
inline void expectNear(const Quat& a, const Quat& b) {
    const float sign = QuatDot(a, b) < 0 ? -1.0f : 1.0f;  // q and -q are one rotation
    EXPECT_NEAR(a.x, sign * b.x, 1e-4);
    EXPECT_NEAR(a.y, sign * b.y, 1e-4);
    EXPECT_NEAR(a.z, sign * b.z, 1e-4);
    EXPECT_NEAR(a.w, sign * b.w, 1e-4);
}
// One stretch has several (factors, orientation) forms: compare the stretches.
inline void expectNear(const ScaleValue& a, const ScaleValue& b) {
    const Matrix3 ma = ScaleMatrix(a), mb = ScaleMatrix(b);
    for (int row = 0; row < 3; ++row)
        expectNear(ma.GetRow(row), mb.GetRow(row));
}

inline Quat rotationAbout(const Point3& axis, float degrees) {
    return Quat(AngAxis(Normalize(axis), degrees * 3.14159265f / 180.0f));
}

}  // namespace kivrel_test
