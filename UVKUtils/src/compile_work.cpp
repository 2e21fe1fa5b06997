#include "compile_work.h"

#include <algorithm>

#include "work_rates.h"

namespace lu::sandbox {
namespace {

// A name is looked for among the locals of each function it lies in, then among its upvalues: at most this many a
// function.
constexpr double kMostUpvalues = 60;

bool isSymbol(const SourceToken& token, std::string_view text) {
    return token.kind == SourceToken::kSymbol && token.text == text;
}
bool isArithmetic(const SourceToken& token) {
    return token.kind == SourceToken::kSymbol && token.text.size() == 1 &&
           std::string_view("+-*/%^").find(token.text[0]) != std::string_view::npos;
}
// Whether a binary operator may follow the token, so that a minus after it subtracts.
bool endsOperand(const SourceToken& token) {
    switch (token.kind) {
        case SourceToken::kNumber:
        case SourceToken::kString:
            return true;
        case SourceToken::kName:
            return !isReservedWord(token.text) || token.text == "nil" || token.text == "true" ||
                   token.text == "false";
        case SourceToken::kSymbol:
            return token.text == ")" || token.text == "]" || token.text == "}" || token.text == "...";
    }
    return false;
}

}  // namespace

bool CompileWork::next(Piece& piece) {
    if (!started_) {
        started_ = true;
        // What precedes the first token (spaces, comments) is read with it.
        if (!scanner_.next(token_)) {
            if (source_.empty())
                return false;
            piece = {0, source_.size(), static_cast<double>(source_.size()) / kConvertedBytesPerUnit, {}};
            at_ = source_.size();
            return true;
        }
    } else if (at_ >= source_.size() || !scanner_.next(token_)) {
        return false;
    }
    const std::size_t end = scanner_.nextStart();
    piece = {at_, end - at_, 1 + static_cast<double>(end - at_) / kConvertedBytesPerUnit, {}};
    at_ = end;
    if (token_.kind == SourceToken::kName || token_.kind == SourceToken::kString)
        piece.madeString = token_.text.size();
    piece.work += constantSteps(token_) / kConstantNodesPerUnit + nameSteps(token_) / kLocalsPerUnit +
                  jumpSteps(token_) / kJumpsPerUnit;
    previous_ = std::move(token_);
    return true;
}

// Every name and string is a key of the table of constants, and so is every number: negated when a minus before
// it stands alone. Arithmetic on numbers the compiler may fold into a number no token shows.
double CompileWork::constantSteps(const SourceToken& token) {
    const bool afterUnaryMinus = isSymbol(previous_, "-") && minusIsUnary_;
    if (foldable_ && (token.kind == SourceToken::kNumber || isSymbol(token, "(") || isSymbol(token, "-")))
        constants_.meetUnknown();
    if (afterUnaryMinus && token.kind != SourceToken::kNumber && token.kind != SourceToken::kName)
        constants_.meetUnknown();
    if (isSymbol(token, "-"))
        minusIsUnary_ = !endsOperand(previous_);
    foldable_ = isArithmetic(token) && !(isSymbol(token, "-") && minusIsUnary_) &&
                (previous_.kind == SourceToken::kNumber || isSymbol(previous_, ")"));
    switch (token.kind) {
        case SourceToken::kName:
        case SourceToken::kString:
            return constants_.meetString(token.text);
        case SourceToken::kNumber:
            return constants_.meetNumber(afterUnaryMinus ? -token.number : token.number);
        case SourceToken::kSymbol:
            break;
    }
    return 0;
}

// Locals are declared by a list of names after "local" or "for" and by a function's name and parameters; the count
// keeps those whose scope has closed, a bound. A name is compared with them and with the upvalues of each function
// it lies in.
double CompileWork::nameSteps(const SourceToken& token) {
    const bool name = token.kind == SourceToken::kName && !isReservedWord(token.text);
    switch (declaring_) {
        case Declaring::kFunction:
            if (isSymbol(token, "("))
                declaring_ = Declaring::kName;
            else if (!name && !isSymbol(token, ".") && !isSymbol(token, ":"))
                declaring_ = Declaring::kNothing;
            break;
        case Declaring::kName:
            declaring_ = name ? Declaring::kAfterName : Declaring::kNothing;
            break;
        case Declaring::kAfterName:
            declaring_ = isSymbol(token, ",") ? Declaring::kName : Declaring::kNothing;
            break;
        case Declaring::kNothing:
            break;
    }
    if (token.kind == SourceToken::kName)
        followBlocks(token.text);
    if (token.text == "local" || token.text == "for")
        declaring_ = Declaring::kName;
    else if (token.text == "function")
        declaring_ = Declaring::kFunction;
    if (!name)
        return 0;
    if (declaring_ != Declaring::kNothing)
        ++locals_;
    return locals_ + kMostUpvalues * static_cast<double>(functionDepth_);
}

// Blocks open with function, if, do and repeat and close with end and until; a source the compiler refuses may
// leave them unmatched.
void CompileWork::followBlocks(const std::string& word) {
    if (word == "function" || word == "if" || word == "do" || word == "repeat") {
        blocks_.push_back(word == "function");
        functionDepth_ += blocks_.back();
    } else if ((word == "end" || word == "until") && !blocks_.empty()) {
        functionDepth_ -= blocks_.back();
        blocks_.pop_back();
    }
}

// Conditions and the branches of an if add to lists of jumps that the compiler walks to their ends.
double CompileWork::jumpSteps(const SourceToken& token) {
    static constexpr std::string_view kJumpWords[] = {"and", "or", "not", "if", "elseif", "while", "until"};
    static constexpr std::string_view kComparisons[] = {"==", "~=", "<", "<=", ">", ">="};
    const bool jumps =
        (token.kind == SourceToken::kName &&
         std::find(std::begin(kJumpWords), std::end(kJumpWords), token.text) != std::end(kJumpWords)) ||
        (token.kind == SourceToken::kSymbol &&
         std::find(std::begin(kComparisons), std::end(kComparisons), token.text) != std::end(kComparisons));
    if (!jumps)
        return 0;
    return jumps_++;
}

}  // namespace lu::sandbox
