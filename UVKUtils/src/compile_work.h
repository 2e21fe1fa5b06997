// What compiling a Lua text does, a token at a time, charged before the compiler meets the token: reading it, the
// lookups of its table of constants (constant_table_model.h), the local variables a name is compared with, and
// the lists of jumps that a chain of conditions grows and the compiler walks whole. A list of ordinary fields costs
// the same for each token however long it is. The strings the compiler makes of names and string tokens are charged
// by the caller, who knows the state's string table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "constant_table_model.h"
#include "kx/containers.h"
#include "source_tokens.h"

namespace lu::sandbox {

class CompileWork {
public:
    explicit CompileWork(std::string_view source) : source_(source), scanner_(source) {}

    struct Piece {
        // The bytes the compiler reads next: one token and what follows it up to the next.
        std::size_t start = 0;
        std::size_t size = 0;
        double work = 0;
        // The length of the string the compiler makes of the token, if it makes one.
        std::optional<std::size_t> madeString;
    };
    // The next piece; false once the source is read.
    bool next(Piece& piece);

private:
    double constantSteps(const SourceToken& token);
    double nameSteps(const SourceToken& token);
    double jumpSteps(const SourceToken& token);
    void followBlocks(const std::string& word);

    std::string_view source_;
    SourceScanner scanner_;
    SourceToken token_;
    SourceToken previous_;
    bool started_ = false;
    std::size_t at_ = 0;
    ConstantTableModel constants_;
    // Locals declared so far (a bound: scopes that closed are not taken off), and whether names now declare some.
    double locals_ = 0;
    // The blocks open, each whether it is a function, and how many are.
    kx::vector<bool> blocks_;
    std::size_t functionDepth_ = 0;
    enum class Declaring { kNothing, kName, kAfterName, kFunction };
    Declaring declaring_ = Declaring::kNothing;
    double jumps_ = 0;
    // Whether the last minus stood alone, and whether the last token was arithmetic the compiler may fold.
    bool minusIsUnary_ = false;
    bool foldable_ = false;
};

}  // namespace lu::sandbox
