// What compiling a Lua text does, a token at a time, charged before the compiler meets the token: reading it, the
// lookups of its table of constants (constant_table_model.h), the active local variables a name is compared with in
// each function it lies in, and the lists of jumps the compiler walks to their ends as it adds to them: an if's
// list of exits at each elseif and else, a loop's list of breaks at each break, an expression's lists of true and
// false exits at each and, or, not and comparison. A list of ordinary fields costs the same for each token however
// long it is. The strings the compiler makes of names and string tokens are charged by the caller, who knows the
// state's string table.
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
    void followBlocks(const SourceToken& token);

    std::string_view source_;
    SourceScanner scanner_;
    SourceToken token_;
    SourceToken previous_;
    bool started_ = false;
    std::size_t at_ = 0;
    ConstantTableModel constants_;
    // An open block (a function body, an if, a loop or a do block) with what it started with: the locals active
    // and the conditions of the expression it interrupts; and the entries of its lists of exits and breaks.
    struct Block {
        enum Kind { kFunction, kIf, kLoop, kDo } kind;
        double localsBefore = 0;
        double conditionsBefore = 0;
        double exits = 0;
        double breaks = 0;
    };
    kx::vector<Block> blocks_;
    std::size_t functionDepth_ = 0;
    // A while or for header, which opens its loop with "do": the depth of blocks it stands at, and the locals
    // active before it (a for loop's own are the loop's).
    struct LoopHeader {
        std::size_t depth;
        double localsBefore;
    };
    kx::vector<LoopHeader> loopHeaders_;
    // Locals active, and whether names now declare some.
    double locals_ = 0;
    enum class Declaring { kNothing, kName, kAfterName, kFunction };
    Declaring declaring_ = Declaring::kNothing;
    // Conditions of the expression being read, and those of the expressions that brackets interrupted.
    double conditions_ = 0;
    kx::vector<double> bracketConditions_;
    // Whether the last minus stood alone, and whether the last token was arithmetic the compiler may fold.
    bool minusIsUnary_ = false;
    bool foldable_ = false;
};

}  // namespace lu::sandbox
