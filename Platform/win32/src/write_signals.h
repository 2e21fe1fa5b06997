// A write beyond the file-size limit or into a pipe that nobody reads any more fails with an error, as on Windows,
// where neither raises a signal: while an object lives, SIGPIPE and SIGXFSZ are held back from the calling thread, and
// one that the write raised is taken back before they are let through again.
#pragma once

#include <signal.h>

namespace win32stub {

class WriteSignalsHeld {
public:
    WriteSignalsHeld();
    ~WriteSignalsHeld();
    WriteSignalsHeld(const WriteSignalsHeld&) = delete;
    WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace win32stub
