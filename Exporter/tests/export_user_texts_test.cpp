// The user texts of one export, run through the exporter's Export command: however many nodes carry a text that
// never ends, the export does a bounded amount of their work and reports every node; real texts leave that bound
// whole, and each export has its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/export_messages.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

class ExportUserTextsTest : public PluginExportTest {
protected:
    void SetUp() override {
        PluginExportTest::SetUp();
        drive_.write("cfg/aux_func.lua", kCountingAuxScript);
        UserSettings::instance().setErrorOnInvalidUserDefs(true);
    }

    static MSTR numbered(const char* prefix, int number) {
        return utf8_to_wide((prefix + std::to_string(number)).c_str());
    }
    // Nodes spin0... whose texts never end, each told apart from the others by its number.
    void endlessNodes(int count) {
        for (int i = 0; i < count; ++i)
            withText(node(numbered("spin", i)),
                     numbered("a = start() + (function() while true do end end)(), id = ", i));
    }
    // The entries of each errors dialog the exports showed, oldest first, without their source positions.
    static std::vector<std::vector<std::string>> reportedEntries() {
        std::vector<std::vector<std::string>> reports;
        for (const std::string& text : reportTexts()) {
            std::vector<std::string>& entries = reports.emplace_back();
            for (std::size_t at = 0, end; (end = text.find("\r\n\r\n", at)) != std::string::npos; at = end + 4)
                entries.push_back(withoutSourcePosition(text.substr(at, end - at)));
        }
        return reports;
    }
    // One entry a spinning node, in node order.
    static void expectEndlessEntries(const std::vector<std::string>& entries, int count) {
        ASSERT_EQ(entries.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_THAT(entries[i], StartsWith("Error: Parser error:"));
            EXPECT_THAT(entries[i], EndsWith("too much work.. Node: spin" + std::to_string(i) + "."));
        }
    }
    static constexpr int kAllowed = int(ParamsLuaWrapper::kExportWork / lu::sandbox::kCallWork);
};

TEST_F(ExportUserTextsTest, ManyNodesOfEndlessTextsEndWithinTheExportsBoundAndEachIsReported) {
    endlessNodes(100);
    ASSERT_EQ(exportTo(u"U:\\spin.uvk"), 1);
    const auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 1u);
    expectEndlessEntries(reports[0], 100);
    EXPECT_EQ(startedTexts(), kAllowed);
}

TEST_F(ExportUserTextsTest, ThousandsOfRealTextsLeaveTheExportsBoundWhole) {
    constexpr int kRealNodes = 3000;
    for (int i = 0; i < kRealNodes; ++i)
        withText(node(numbered("part", i)),
                 numbered("TYPE = 'renderable', v = vec3(1, 2, 3), w = array(4, 5), mass = ", i));
    endlessNodes(kAllowed + 2);
    ASSERT_EQ(exportTo(u"U:\\parts.uvk"), 1);
    const auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 1u);
    expectEndlessEntries(reports[0], kAllowed + 2);
    EXPECT_EQ(startedTexts(), kAllowed);
}

TEST_F(ExportUserTextsTest, EachExportHasTheWholeBoundAndReportsTheSame) {
    endlessNodes(kAllowed + 3);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(exportTo(u"U:\\spin.uvk"), 1);
        EXPECT_EQ(startedTexts(), kAllowed * (run + 1)) << "export " << run;
    }
    const auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 2u);
    expectEndlessEntries(reports[0], kAllowed + 3);
    EXPECT_EQ(reports[1], reports[0]);
}

}  // namespace
