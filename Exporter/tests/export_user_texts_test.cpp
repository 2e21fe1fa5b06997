// The user texts of one export, run through the exporter's Export command: however many nodes carry a text that
// never ends, each runs no more than its share of the export's work and every node is reported; the real texts
// of a scene are kept whatever ran before them, and each export has its own work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/export_messages.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;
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
    // More than the texts that the work set aside for a few texts lets run to a call's whole bound.
    static constexpr int kEndless = int(ParamsLuaWrapper::kExportWork / lu::sandbox::kCallWork) + 2;

    FrozenClock clock_;
};

TEST_F(ExportUserTextsTest, ManyNodesOfEndlessTextsEachRunTheirShareAndEachIsReported) {
    endlessNodes(100);
    ASSERT_EQ(exportTo(u"U:\\spin.uvk"), 1);
    const auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 1u);
    expectEndlessEntries(reports[0], 100);
    EXPECT_EQ(startedTexts(), 100);
}

// A model with bones needs the text of its bounding box helper: it is kept after endless texts have spent all the
// work they could, and after thousands of real texts.
TEST_F(ExportUserTextsTest, RealTextsAreKeptWhateverRanBeforeThem) {
    endlessNodes(kEndless);
    for (int i = 0; i < 3000; ++i)
        withText(node(numbered("part", i)),
                 numbered("TYPE = 'renderable', v = vec3(1, 2, 3), w = array(4, 5), mass = ", i));
    skinnedNode(u"body", boneNode(u"spine"));
    boundingBoxHelper()->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));

    ASSERT_EQ(exportTo(u"U:\\parts.uvk"), 1);
    auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 1u);
    expectEndlessEntries(reports[0], kEndless);

    // Failing texts not reported, the export is whole.
    UserSettings::instance().setErrorOnInvalidUserDefs(false);
    win32stub::testing::reset_dialogs();
    ASSERT_EQ(exportTo(u"U:\\parts.uvk"), 1);
    EXPECT_THAT(reportTexts(), IsEmpty());
    EXPECT_TRUE(written("parts.uvk"));
}

TEST_F(ExportUserTextsTest, EachExportHasItsOwnWorkAndReportsTheSame) {
    endlessNodes(kEndless);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(exportTo(u"U:\\spin.uvk"), 1);
        EXPECT_EQ(startedTexts(), kEndless * (run + 1)) << "export " << run;
    }
    const auto reports = reportedEntries();
    ASSERT_EQ(reports.size(), 2u);
    expectEndlessEntries(reports[0], kEndless);
    EXPECT_EQ(reports[1], reports[0]);
}

}  // namespace
