#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win32.h"
#include "win32/testing/message_box.h"
#include "win32/testing/time.h"

namespace {

class MessageBox : public ::testing::Test {
protected:
    void TearDown() override {
        win32stub::testing::script_message_box_answers({});
        win32stub::testing::take_message_boxes();
    }
};

class PerformanceCounter : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::use_real_clock(); }
};

}  // namespace

TEST_F(MessageBox, RecordsEveryBoxAndAnswersFromTheScriptThenIgnore) {
    win32stub::testing::script_message_box_answers({IDRETRY, IDABORT});
    EXPECT_EQ(MessageBoxW(nullptr, u"first", u"ALERT  ", MB_ABORTRETRYIGNORE | MB_ICONERROR), IDRETRY);
    EXPECT_EQ(MessageBoxW(nullptr, u"second", u"Title", MB_OK), IDABORT);
    EXPECT_EQ(MessageBoxW(nullptr, u"third", nullptr, MB_YESNO), IDIGNORE);

    auto boxes = win32stub::testing::take_message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"first");
    EXPECT_EQ(boxes[0].caption, u"ALERT  ");
    EXPECT_EQ(boxes[0].type, MB_ABORTRETRYIGNORE | MB_ICONERROR);
    EXPECT_EQ(boxes[2].caption, u"Error");  // what Windows shows for a null caption
    EXPECT_TRUE(win32stub::testing::take_message_boxes().empty());
}

TEST_F(MessageBox, ManyThreadsAtOnceNeverBlock) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), IDIGNORE);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(win32stub::testing::take_message_boxes().size(), 400u);
}

TEST_F(PerformanceCounter, RealCounterIsMonotonicAt10MHz) {
    LARGE_INTEGER frequency, a, b;
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    EXPECT_TRUE(QueryPerformanceCounter(&a));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart - a.QuadPart, 200'000);
}

LONGLONG threadTicks(HANDLE thread = GetCurrentThread()) {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user))
        return -1;
    auto ticks = [](const FILETIME& t) { return (LONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

// A thread's processor time grows while it works and not while it sleeps; the fake clock stands for it too.
TEST_F(PerformanceCounter, ThreadTimesCountTheProcessorTimeTheThreadTook) {
    const LONGLONG start = threadTicks();
    ASSERT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(threadTicks() - start, 200'000);
    volatile unsigned spin = 0;
    for (LONGLONG before = threadTicks(); threadTicks() - before < 20'000;)
        spin = spin + 1;
    EXPECT_GE(threadTicks() - start, 20'000);

    win32stub::testing::use_fake_clock(500);
    EXPECT_EQ(threadTicks(), 500);
    win32stub::testing::advance_fake_clock(70);
    EXPECT_EQ(threadTicks(), 570);
    win32stub::testing::use_real_clock();

    EXPECT_EQ(threadTicks(GetCurrentProcess()), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(PerformanceCounter, FakeClockMovesOnlyWhenAdvanced) {
    win32stub::testing::use_fake_clock(1000);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    EXPECT_EQ(now.QuadPart, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QueryPerformanceCounter(&now);
    EXPECT_EQ(now.QuadPart, 1000);
    win32stub::testing::advance_fake_clock(2500);
    QueryPerformanceCounter(&now);
    EXPECT_EQ(now.QuadPart, 3500);

    win32stub::testing::use_real_clock();
    QueryPerformanceCounter(&now);
    EXPECT_GT(now.QuadPart, 3500);
}
