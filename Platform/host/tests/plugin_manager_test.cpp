/*
 * Tests hoststub::PluginManager against small sample modules. Loading a module calls its entry
 * points in a fixed order, keeps its class descriptors and lets objects be made by super-class and
 * class ID. A folder load skips and reports the modules that fail, and unloading removes the
 * functions each module registered. Modules write their steps into a shared record of calls, each
 * entry starting with a prefix such as "a: ", and the tests read that record back.
 */
#include "host/plugin_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "host.h"
#include "host/testing/calls.h"
#include "host/testing/reset.h"
#include "win32/modules.h"

using hoststub::PluginError;
using hoststub::PluginManager;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The record entries that a module noted itself ("a: ...", "refusing: ...").
std::vector<std::string> noted(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind from position 0 can only match at the start, so this is a starts-with test. For
    // example "a: LibInit" with the prefix "a: " gives "LibInit".
    for (const auto& call : hoststub::testing::calls())
        if (call.rfind(prefix, 0) == 0)
            out.push_back(call.substr(prefix.size()));
    return out;
}

class PluginManagerTest : public ::testing::Test {
protected:
    // Recording is switched on before each test, so noted() sees everything the module wrote while
    // it loaded.
    void SetUp() override { hoststub::testing::record_calls(true); }
    void TearDown() override { hoststub::testing::reset_host(); }
};

TEST_F(PluginManagerTest, CallsTheEntryPointsInHostOrderAndKeepsTheNonNullDescriptors) {
    PluginManager plugins;
    const auto& module = plugins.load(KX_SAMPLE_A);

    // DllMain(1) is process attach and comes first. LibInit runs last, after every descriptor and
    // the description have been read.
    EXPECT_THAT(noted("a: "), ElementsAre("DllMain(1)", "LibVersion", "LibNumberClasses", "LibClassDesc(0)",
                                          "LibClassDesc(1)", "LibClassDesc(2)", "LibDescription", "LibInit"));
    EXPECT_EQ(module.version, 0x12345678u);
    EXPECT_EQ(module.description, u"Sample a");
    // Three descriptors were asked for but two are kept, so the null one was dropped and the order
    // of the rest was kept.
    ASSERT_EQ(module.classes.size(), 2u);
    EXPECT_EQ(MSTR(module.classes[0]->ClassName()), u"Sample First");
    EXPECT_EQ(MSTR(module.classes[1]->ClassName()), u"Sample Second");
    // DllMain was given the instance the host keeps for the module.
    EXPECT_NE(module.instance, nullptr);
    EXPECT_EQ(module.classes[0]->HInstance(), module.instance);
    // The Win32 stand-in knows the module by that instance.
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module.instance, path, MAX_PATH), 0u);
    EXPECT_EQ(path[1], u':');
    EXPECT_TRUE(MSTR(path).ends_with(u"\\hoststub_sample_a.so"));
}

TEST_F(PluginManagerTest, CreatesObjectsByClassAndSuperClass) {
    PluginManager plugins;
    plugins.load(KX_SAMPLE_A);
    const Class_ID second(0x52, 'a');

    // Both IDs must match: the wrong super-class and the unknown class ID below both give null.
    auto* object = static_cast<Animatable*>(plugins.create(UTILITY_CLASS_ID, second));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassID(), second);
    object->DeleteThis();

    EXPECT_EQ(plugins.create(GUP_CLASS_ID, second), nullptr);
    EXPECT_EQ(plugins.create(UTILITY_CLASS_ID, Class_ID(0x52, 'x')), nullptr);
}

TEST_F(PluginManagerTest, FolderLoadsInNameOrderSkipsFailuresAndUnloadsInReverse) {
    PluginManager plugins;
    // Failures come back as messages rather than as an exception. The refusing module fails, and
    // the two samples load a before b.
    const auto failures = plugins.load_folder(KX_TEST_MODULE_DIR);

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], HasSubstr("refusing"));
    EXPECT_THAT(failures[0], HasSubstr("LibInit failed"));
    ASSERT_EQ(plugins.modules().size(), 2u);
    EXPECT_EQ(plugins.modules()[0].description, u"Sample a");
    EXPECT_EQ(plugins.modules()[1].description, u"Sample b");
    // Each module keeps its own statics: the descriptors are distinct objects.
    EXPECT_NE(plugins.modules()[0].classes[0], plugins.modules()[1].classes[0]);
    // The later registration of a name answers while it is loaded.
    EXPECT_EQ(MSTR(hoststub::call_function(u"SampleTag", {})->to_string()), u"b");

    hoststub::testing::clear_calls();
    plugins.unload_all();
    EXPECT_TRUE(plugins.modules().empty());
    EXPECT_EQ(hoststub::find_function(u"SampleTag"), nullptr);
    const auto& calls = hoststub::testing::calls();
    // pos gives calls.size() for an entry that is missing. The last check therefore also proves
    // that a's entry was found.
    const auto pos = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    EXPECT_LT(pos("b: DllMain(0)"), pos("b: statics destroyed"));
    EXPECT_LT(pos("b: statics destroyed"), pos("a: DllMain(0)"));
    EXPECT_LT(pos("a: DllMain(0)"), pos("a: statics destroyed"));
    EXPECT_LT(pos("a: statics destroyed"), std::ptrdiff_t(calls.size()));
}

TEST_F(PluginManagerTest, UnloadingOneOfTwoRestoresTheEarlierFunction) {
    // The later manager is held by pointer so it can be destroyed first. The other manager's
    // registration of SampleTag then answers again.
    auto later = std::make_unique<PluginManager>();
    PluginManager earlier;
    earlier.load(KX_TEST_MODULE_DIR "/hoststub_sample_a.so");
    later->load(KX_TEST_MODULE_DIR "/hoststub_sample_b.so");
    EXPECT_EQ(MSTR(hoststub::call_function(u"SampleTag", {})->to_string()), u"b");
    later.reset();
    EXPECT_EQ(MSTR(hoststub::call_function(u"SampleTag", {})->to_string()), u"a");
}

TEST_F(PluginManagerTest, RefusedModuleIsUnloadedWithItsFunctions) {
    PluginManager plugins;
    try {
        plugins.load(KX_REFUSING_PLUGIN);
        // This line is reached only if load did not throw.
        FAIL() << "a refusing LibInit must fail the load";
    } catch (const PluginError& e) {
        EXPECT_THAT(e.what(), HasSubstr("LibInit failed"));
    }
    EXPECT_TRUE(plugins.modules().empty());
    EXPECT_EQ(hoststub::find_function(u"RefusedFunction"), nullptr);
    // The module's statics being destroyed is its only noted entry, which shows it was unloaded
    // after LibInit refused.
    EXPECT_THAT(noted("refusing: "), ElementsAre("statics destroyed"));
}

TEST_F(PluginManagerTest, RefusesFilesThatAreNoPlugIns) {
    // The host library itself is no plug-in, and a missing file cannot be loaded. Each error names
    // the path, and the manager stays empty.
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {KX_HOSTSTUB_LIBRARY, "not a plug-in"},
        {KX_TEST_MODULE_DIR "/missing.so", "cannot load"},
    };
    for (const auto& c : cases) {
        PluginManager plugins;
        try {
            plugins.load(c.path);
            ADD_FAILURE() << c.path;
        } catch (const PluginError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.path;
            EXPECT_THAT(e.what(), HasSubstr(c.path));
        }
        EXPECT_TRUE(plugins.modules().empty());
    }
}

TEST_F(PluginManagerTest, UnreadableFolderThrows) {
    PluginManager plugins;
    // A folder that cannot be read throws instead of returning a list of failures.
    EXPECT_THROW(plugins.load_folder(KX_TEST_MODULE_DIR "/no-such-folder"), PluginError);
}

}  // namespace
