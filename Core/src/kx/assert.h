// What a failed assertion does: the text of condition, location, optional message and call stack is offered to
// the log and shown in the assertion window, whose answer stops the process (Abort), breaks into a debugger
// (Retry) or goes on (Ignore), optionally skipping equal assertions from then on. Any thread may fail an
// assertion; the skip rules' lock is held until the window's choice has been acted on.
#pragma once

#include <atomic>
#include <cstdint>
#include <source_location>

namespace kx {

struct source_location_internal {
    std::uint32_t line;
    std::uint32_t column;
    const char* file;
    const char* function;  // the full signature

#ifdef __cpp_lib_source_location
    static constexpr source_location_internal current(std::source_location here = std::source_location::current()) {
        return {here.line(), here.column(), here.file_name(), here.function_name()};
    }
#else
    // Compilers whose standard library lacks std::source_location (clang 14 of the fuzz build): the function
    // is then its plain name.
    static constexpr source_location_internal current(std::uint32_t line = __builtin_LINE(),
                                                      std::uint32_t column = __builtin_COLUMN(),
                                                      const char* file = __builtin_FILE(),
                                                      const char* function = __builtin_FUNCTION()) {
        return {line, column, file, function};
    }
#endif
};

}  // namespace kx

namespace kxAssert {

// Process-wide switches, both off unless the host's configuration turns them on. With `no_window` a failed
// assertion writes its text to the standard error stream and stops the process; with `disabled` not 0 it
// returns without a window (after the log has been offered the text).
extern std::atomic<bool> no_window;
extern std::atomic<std::uint32_t> disabled;

}  // namespace kxAssert

namespace kxAssert::helpers {

// `format` (printf-style) may be null. Returns when the user goes on or the assertion is skipped.
void assertImpl(const char* condition, const kx::source_location_internal& location, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace kxAssert::helpers

// Checks `condition`; when it fails, hands the printf-style message to the assertion handler.
#define KX_ASSERT_MSG(condition, ...)                                                                    \
    ((condition) ? (void)0                                                                               \
                 : kxAssert::helpers::assertImpl(#condition, kx::source_location_internal::current(), \
                                                 __VA_ARGS__))
