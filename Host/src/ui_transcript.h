// What a user of the host would have seen during one run, printed once it ends, one line each: on `err` the
// progress titles, each line of a message box after `message box "caption": ` and each line of an errors dialog's
// text box (its text starts "Error: ") after `error list: `, so that neither reads as the other; on `out` the text
// box of any other dialog (the statistics). The stand-ins have already answered the boxes and dialogs, as nobody is
// there to click. Boxes and dialogs count from construction, progress titles from record_progress(); one
// transcript at a time.
#pragma once

#include <cstddef>
#include <ostream>

namespace uvkhost {

class UiTranscript {
public:
    UiTranscript();
    ~UiTranscript();
    UiTranscript(const UiTranscript&) = delete;
    UiTranscript& operator=(const UiTranscript&) = delete;

    // Records the host calls that show progress titles from now on.
    void record_progress();
    // Prints what was shown since construction (or the last print); returns whether an errors dialog was shown.
    bool print(std::ostream& out, std::ostream& err);

private:
    std::size_t dialogsSeen_;
};

}  // namespace uvkhost
