// Through the built module, as the host loads it: entry points, creation by class, and a scene round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host.h"
#include "host/key_control.h"
#include "host/object_io.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "kivrel/IKivrel.h"
#include "kivrel_manager.h"
#include "win32/modules.h"

namespace {

// Each test loads the built module through the host stub's plugin manager and creates objects
// through it; TearDown turns animate mode off and resets the host for the next test.
class KivrelModule : public ::testing::Test {
protected:
    void SetUp() override { module_ = &plugins_.load(KX_KIVREL_MODULE); }
    void TearDown() override {
        AnimateOff();
        hoststub::testing::reset_host();
    }

    // The result of create_object is cast to Control without a check, so callers test it with
    // asKivrel or ASSERT_NE.
    Control* create(SClass_ID sid, Class_ID cid) { return static_cast<Control*>(plugins_.create_object(sid, cid)); }

    hoststub::PluginManager plugins_;
    const hoststub::PluginModule* module_ = nullptr;
};

TEST_F(KivrelModule, LoadsWithoutQt5) {
    // The argument toolbar's module comes only with a main window; a host without one never maps Qt 5.
    std::ifstream maps("/proc/self/maps");
    // Without the maps file nothing can be checked, so the test stops.
    ASSERT_TRUE(maps.is_open());
    // Any mapped region whose line names a libQt5 file fails the test and is printed.
    for (std::string line; std::getline(maps, line);)
        EXPECT_EQ(line.find("libQt5"), std::string::npos) << line;
}

// A Kivrel controller as a reader finds it: by its class id, then through the interface.
IKivrel* asKivrel(ReferenceTarget* t) {
    // Only the float class id is recognised, so other Kivrel kinds give null here.
    return t && t->ClassID() == KIVREL_FLOAT_CLASS_ID ? static_cast<IKivrel*>(static_cast<Control*>(t)) : nullptr;
}

TEST_F(KivrelModule, EntryPointsDescribeTheLibraryAndItsClasses) {
    EXPECT_EQ(module_->description, u"Kivrel Controller");
    EXPECT_EQ(module_->version, 0x55F03700u);
    std::vector<Class_ID> ids;
    // Every descriptor must report the module's own instance handle.
    for (ClassDesc* cd : module_->classes) {
        ids.push_back(cd->ClassID());
        EXPECT_EQ(cd->HInstance(), module_->instance);
    }
    // The descriptors come in this order; the last id is the one the manager's descriptor reports
    // in the manager tests.
    EXPECT_EQ(ids, (std::vector<Class_ID>{Class_ID(0x247e7165, 0x7eaf6341), KIVREL_FLOAT_CLASS_ID,
                                          KIVREL_POINT3_CLASS_ID, KIVREL_POSITION_CLASS_ID,
                                          KIVREL_ROTATION_CLASS_ID, KIVREL_SCALE_CLASS_ID,
                                          KIVREL_VISIBILITY_CLASS_ID, Class_ID(0x1b852c15, 0x6d124382)}));

    // The descriptor list ends at 8 on both sides.
    const std::string path = std::string("C:") + KX_KIVREL_MODULE;
    // The path is widened byte by byte into a UTF-16 string for LoadLibraryW.
    HMODULE again = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
    ASSERT_NE(again, nullptr);
    // entry looks up an export by name; each result is then cast to its real signature.
    auto entry = [again](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(again, name)); };
    auto count = reinterpret_cast<int (*)()>(entry("LibNumberClasses"));
    auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(entry("LibClassDesc"));
    ASSERT_TRUE(count && classDesc);
    EXPECT_EQ(count(), 8);
    // Indexes outside 0 to 7 give null.
    EXPECT_EQ(classDesc(-1), nullptr);
    EXPECT_EQ(classDesc(8), nullptr);
    // Index 0 is the same descriptor object the plugin manager holds, so this second load reaches
    // the module that is already loaded.
    EXPECT_EQ(classDesc(0), module_->classes.front());
    // Balances the LoadLibraryW above.
    FreeLibrary(again);
}

TEST_F(KivrelModule, ASavedControllerLoadsWithItsArgumentsNamesAndSubControllers) {
    Control* made = create(CTRL_FLOAT_CLASS_ID, KIVREL_FLOAT_CLASS_ID);
    IKivrel* c = asKivrel(made);
    ASSERT_NE(c, nullptr);
    float rest = 1.5f;
    // There are no entries yet, so reference 0 is the static sub-controller and takes 1.5.
    static_cast<Control*>(made->GetReference(0))->SetValue(0, &rest);
    // Two keyed entries, one on argument 3 and one on -1, each keyed 1 at time 0 and 10 or 20 at
    // 4800.
    for (int argument : {3, -1}) {
        auto* keyed = new hoststub::LinearFloatControl;
        keyed->SetKey(0, 1);
        keyed->SetKey(4800, argument == 3 ? 10.0f : 20.0f);
        // AppendController takes the keyed controller and returns its entry index.
        const int i = c->AppendController(keyed);
        c->SetEntryArgument(i, argument);
    }
    c->SetEntryName(0, u"Open");
    // An empty name comes back after loading as Event.
    c->SetEntryName(1, u"");

    // The original is deleted after saving, so only the saved bytes carry its state into the load.
    const std::vector<BYTE> saved = hoststub::save_object(made);
    made->DeleteThis();

    hoststub::LoadedObject loaded = hoststub::load_object(saved, plugins_);
    ASSERT_EQ(loaded.result, IO_OK);
    IKivrel* back = asKivrel(loaded.root);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetControllerCount(), 2);
    EXPECT_EQ(back->GetEntryArgument(0), 3);
    EXPECT_EQ(back->GetEntryName(0), u"Open");
    EXPECT_EQ(back->GetEntryArgument(1), -1);
    EXPECT_EQ(back->GetEntryName(1), u"Event");
    // Loading leaves no entry active.
    EXPECT_EQ(back->GetActiveIndex(), -1);
    for (int i = 0; i < 2; ++i) {
        Control* sub = back->GetController(i);
        ASSERT_NE(sub, nullptr);
        // Both keys of each sub-controller survive the round trip.
        EXPECT_EQ(sub->NumKeys(), 2);
        EXPECT_EQ(sub->GetKeyTime(1), 4800);
    }
    float restBack = 0;
    back->GetStaticValue(&restBack, CTRL_ABSOLUTE);
    EXPECT_EQ(restBack, 1.5f);

    // No argument is current (-1): the entry on -1 follows the time, the one on 3 stays at time 0.
    float total = 0;
    Interval valid = FOREVER;
    back->GetValue(4800, &total, valid, CTRL_ABSOLUTE);
    // 1.5 static + 1 (the entry on argument 3, read at time 0) + 20 (the entry on -1, read at
    // 4800).
    EXPECT_EQ(total, 1.5f + 1.0f + 20.0f);
    back->DeleteThis();
}

TEST_F(KivrelModule, TheModulesManagerDrivesItsControllersAndTheTimeSlider) {
    // The manager comes from its descriptor through the plugin manager, so it is the module's own
    // instance.
    auto* manager = static_cast<IKivrelManager*>(plugins_.create(0x900F, Class_ID(0x1b852c15, 0x6d124382)));
    ASSERT_NE(manager, nullptr);
    Control* made = create(CTRL_POSITION_CLASS_ID, KIVREL_POSITION_CLASS_ID);
    auto* c = static_cast<IKivrel*>(made);
    c->AppendNewController();
    c->SetEntryArgument(0, 2);
    // Tying an entry to argument 2 made 2 the current argument.
    EXPECT_EQ(manager->GetCurrentArgument(), 2);
    GetCOREInterface()->SetTime(90);
    // Switching away stores 90 for argument 2; argument 5 has no entry and no remembered time, so
    // the slider goes to 0.
    manager->SetCurrentArgument(5);
    EXPECT_EQ(c->GetActiveIndex(), -1);
    EXPECT_EQ(GetCOREInterface()->GetTime(), 0);
    manager->SetCurrentArgument(2);
    EXPECT_EQ(GetCOREInterface()->GetTime(), 90);
    made->DeleteThis();
    // Deleting the only controller resets the manager.
    EXPECT_EQ(manager->GetCurrentArgument(), -1);
}

}  // namespace
