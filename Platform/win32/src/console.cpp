/*
 * Gives standard output and error to GetStdHandle as kernel objects and backs the console calls
 * with them. Writes go to the file descriptor in a loop until every byte is out. Calls that need a
 * console (GetConsoleMode, SetConsoleTextAttribute, WriteConsoleA) first require the stream to be
 * a terminal and otherwise fail with ERROR_INVALID_HANDLE. Tests can divert writes to standard
 * error into a buffer and force whether standard error counts as a terminal; colour attributes
 * become ANSI escape sequences written to the stream.
 */
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "kernel_object.h"
#include "win32/console.h"
#include "win32/errors.h"
#include "win32/testing/console.h"

namespace {

// -1 leaves the answer to isatty; 0 or any positive value forces it, and only for standard error.
std::atomic<int> terminal_override{-1};
// The code page is only stored and reported back; no output is converted with it.
std::atomic<UINT> output_code_page{437};

// Guards capturing and captured together, so a write cannot interleave with take_console_output.
std::mutex capture_mutex;
bool capturing = false;
std::string captured;

class StdStream final : public win32stub::KernelObject {
public:
    explicit StdStream(int fd) : fd_(fd) {}

    bool is_terminal() const {
        int forced = fd_ == 2 ? terminal_override.load() : -1;
        return forced >= 0 ? forced != 0 : isatty(fd_) == 1;
    }

    BOOL write(const void* data, DWORD size, DWORD* written) override {
        if (written)
            *written = 0;
        // While capturing, standard error writes go to the buffer whether or not it is a terminal,
        // and the whole size is reported as written.
        if (fd_ == 2) {
            std::lock_guard lock(capture_mutex);
            if (capturing) {
                captured.append(static_cast<const char*>(data), size);
                if (written)
                    *written = size;
                return TRUE;
            }
        }
        auto* bytes = static_cast<const char*>(data);
        DWORD done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, bytes + done, size - done);
            // An interrupted write is retried; 0 bytes or any other error fails with
            // ERROR_WRITE_FAULT, and *written is only set after the whole buffer is out.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                SetLastError(ERROR_WRITE_FAULT);
                return FALSE;
            }
            done += static_cast<DWORD>(n);
        }
        if (written)
            *written = done;
        return TRUE;
    }

private:
    const int fd_;
};

StdStream* stream_of(HANDLE handle) {
    return win32stub::object_from_handle<StdStream>(handle);
}

// A handle stream_of does not resolve is returned as null; a stream that is not a terminal fails
// with ERROR_INVALID_HANDLE.
StdStream* console_of(HANDLE handle) {
    StdStream* stream = stream_of(handle);
    if (stream && !stream->is_terminal()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return stream;
}

// Win32 attributes order their colour bits blue, green, red; ANSI codes order them red, green, blue.
std::string ansi_colour(WORD attributes) {
    // Only the four foreground bits count; 7 (red, green, blue, no intensity) resets the colour,
    // and red with intensity gives 30 + 1 + 60 = 91.
    WORD colour = attributes & 0xF;
    if (colour == 7)
        return "\x1b[0m";
    int code = 30 + ((colour & FOREGROUND_RED) ? 1 : 0) + ((colour & FOREGROUND_GREEN) ? 2 : 0) +
               ((colour & FOREGROUND_BLUE) ? 4 : 0) + ((colour & FOREGROUND_INTENSITY) ? 60 : 0);
    return "\x1b[" + std::to_string(code) + "m";
}

}  // namespace

extern "C" HANDLE GetStdHandle(DWORD which) {
    // Never deleted: the process keeps its standard streams to the end.
    static auto* output = new StdStream(1);
    static auto* error = new StdStream(2);
    if (which == STD_OUTPUT_HANDLE)
        return win32stub::to_handle(output);
    if (which == STD_ERROR_HANDLE)
        return win32stub::to_handle(error);
    // Any other value, standard input included, fails with INVALID_HANDLE_VALUE.
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
}

extern "C" BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
    if (!console_of(console))
        return FALSE;
    if (mode)
        *mode = 0x3;  // processed output, wrap at end of line
    return TRUE;
}

extern "C" BOOL SetConsoleOutputCP(UINT codePage) {
    output_code_page = codePage;
    return TRUE;
}

extern "C" UINT GetConsoleOutputCP() {
    return output_code_page;
}

extern "C" BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes) {
    StdStream* stream = console_of(console);
    if (!stream)
        return FALSE;
    std::string sequence = ansi_colour(attributes);
    // The sequence goes through write, so while standard error is captured its escape codes land
    // in the buffer too.
    return stream->write(sequence.data(), static_cast<DWORD>(sequence.size()), nullptr);
}

extern "C" BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, DWORD* written, LPVOID) {
    StdStream* stream = console_of(console);
    return stream ? stream->write(text, length, written) : FALSE;
}

namespace win32stub::testing {

void capture_console_output(bool on) {
    std::lock_guard lock(capture_mutex);
    // Turning capture off keeps what was captured until take_console_output empties it.
    capturing = on;
}

std::string take_console_output() {
    std::lock_guard lock(capture_mutex);
    // Each call empties the buffer, so it returns only text captured since the previous call.
    return std::exchange(captured, {});
}

void set_console_is_terminal(int terminal) {
    terminal_override = terminal;
}

}  // namespace win32stub::testing
