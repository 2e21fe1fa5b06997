#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "errors/export_errors.h"
#include "win32/testing/console.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ExportErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        exportErrorList().clear();
        win32stub::testing::capture_console_output(true);
    }
    void TearDown() override {
        win32stub::testing::take_console_output();
        win32stub::testing::capture_console_output(false);
        exportErrorList().clear();
    }
};

TEST_F(ExportErrorsTest, EntriesKeepOrderAndDuplicates) {
    logExportError("Unsupported source of light. Node: %s.\tFile: %s:%d.", "Lamp", "light.cpp", 12);
    logExportError("%s", "same");
    logExportError("%s", "same");
    EXPECT_THAT(exportErrorList(),
                ElementsAre("Unsupported source of light. Node: Lamp.\tFile: light.cpp:12.", "same", "same"));
    const std::string log = win32stub::testing::take_console_output();
    EXPECT_THAT(log, HasSubstr("ERROR   TORVANE"));
    EXPECT_THAT(log, HasSubstr(": Unsupported source of light. Node: Lamp.\tFile: light.cpp:12."));
}

TEST_F(ExportErrorsTest, ReadyTextStaysLiteral) {
    logExportError("%s", "Node %d%s%n");
    EXPECT_THAT(exportErrorList(), ElementsAre("Node %d%s%n"));
    EXPECT_THAT(win32stub::testing::take_console_output(), HasSubstr(": Node %d%s%n"));
}

TEST_F(ExportErrorsTest, LongMessagesAreCutTo1023Characters) {
    const std::string message(2000, 'm');
    logExportError("%s", message.c_str());
    ASSERT_EQ(exportErrorList().size(), 1u);
    EXPECT_EQ(exportErrorList()[0], message.substr(0, 1023));
    const std::string log = win32stub::testing::take_console_output();
    EXPECT_THAT(log, HasSubstr(message.substr(0, 1023)));
    EXPECT_THAT(log, ::testing::Not(HasSubstr(message.substr(0, 1024))));
}

}  // namespace
