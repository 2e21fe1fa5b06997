// Test controls of MessageBoxW: the calls it recorded and the answers it gives.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

namespace win32stub::testing {

struct MessageBoxCall {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT type;
};

// Answers for the next boxes, in order; once they are used up every box answers IDIGNORE.
WIN32STUB_API void script_message_box_answers(std::vector<int> answers);
// The boxes shown since the last call, oldest first.
WIN32STUB_API std::vector<MessageBoxCall> take_message_boxes();

}  // namespace win32stub::testing
