#include <deque>
#include <mutex>
#include <utility>

#include "win32/message_box.h"
#include "win32/testing/message_box.h"

namespace {

std::mutex mutex;
std::deque<int> answers;
std::vector<win32stub::testing::MessageBoxCall> calls;

}  // namespace

extern "C" int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::lock_guard lock(mutex);
    calls.push_back({owner, text ? text : u"", caption ? caption : u"Error", type});
    if (answers.empty())
        return IDIGNORE;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

namespace win32stub::testing {

void script_message_box_answers(std::vector<int> scripted) {
    std::lock_guard lock(mutex);
    answers.assign(scripted.begin(), scripted.end());
}

std::vector<MessageBoxCall> take_message_boxes() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
}

}  // namespace win32stub::testing
