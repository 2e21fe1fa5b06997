// What a user of the host would have seen during one command, printed once it ends, one line each: the progress
// titles, the message boxes ("caption: text") and the text box of an errors dialog (its text starts "Error: ") on
// `err`; the text box of any other dialog (the statistics) on `out`. The stand-ins have already answered the boxes
// and dialogs, as nobody is there to click. Records host calls from construction to destruction; one at a time.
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

    // Prints what was shown since construction (or the last print); returns whether an errors dialog was shown.
    bool print(std::ostream& out, std::ostream& err);

private:
    std::size_t dialogsSeen_;
};

}  // namespace uvkhost
