// Arbitrary bytes as a call of a pattern function: the sandbox's and Lua 5.1's own are called alike, inside a
// bounded call, and must give the same results and errors. The first byte chooses the function, its init or plain
// flag and gsub's replacement; the rest, split at the first two 0xFF bytes, is the subject, the pattern and gsub's
// replacement string. Each is cut short (32, 24 and 16 bytes), so that Lua 5.1's own matcher, which has no bound of
// its own, stays quick.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "../tests/support/pattern_comparison.h"

namespace {

using pattern_comparison::Arg;
using pattern_comparison::Call;
using pattern_comparison::Nil;

// The next piece of `input`, up to a 0xFF byte, at most `most` bytes of it.
std::string piece(std::string_view& input, std::size_t most) {
    const std::size_t end = input.find('\xff');
    std::string_view taken = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return std::string(taken.substr(0, most));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pattern_comparison::TwoLibraries libraries;
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string subject = piece(input, 32), pattern = piece(input, 24), replacement = piece(input, 16);
    const Arg init = (choice & 0x38) == 0 ? Arg(Nil{}) : Arg(double((choice >> 3) & 7) - 3);
    Call call;
    switch (choice & 7) {
        case 0: call = {"find", {subject, pattern, init}}; break;
        case 1: call = {"find", {subject, pattern, init, true}}; break;
        case 2: call = {"match", {subject, pattern, init}}; break;
        case 3: call = {"gmatch", {subject, pattern}}; break;
        case 4: call = {"gsub", {subject, pattern, replacement}}; break;
        case 5: call = {"gsub", {subject, pattern, replacement, double(choice >> 6)}}; break;
        default: call = {"gsub", {subject, pattern, -1.0 - ((choice >> 3) & 7)}}; break;
    }
    const std::string difference = libraries.differences(call, true);
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n%s\n", pattern_comparison::describe(call).c_str(), difference.c_str());
        __builtin_trap();
    }
    return 0;
}
