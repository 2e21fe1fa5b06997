#include "compile_work.h"

#include <algorithm>

#include "work_rates.h"

namespace lu::sandbox {
namespace {

// A name is looked for among the active locals of each function it lies in, then among its upvalues: at most this
// many of each a function (LUAI_MAXVARS, LUAI_MAXUPVALUES).
constexpr double kMostActiveLocals = 200;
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
    piece.work += constantSteps(token_) / kConstantNodesPerUnit + jumpSteps(token_) / kJumpsPerUnit;
    piece.work += nameSteps(token_) / kLocalsPerUnit;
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

// Locals are declared by a list of names after "local" or "for" and by a function's name and parameters, and stay
// active to the end of the block they were declared in. A name is compared with those of each function it lies in
// and with the upvalues of each.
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
        followBlocks(token);
    if (token.text == "local" || token.text == "for")
        declaring_ = Declaring::kName;
    else if (token.text == "function")
        declaring_ = Declaring::kFunction;
    if (!name)
        return 0;
    if (declaring_ != Declaring::kNothing)
        ++locals_;
    const double functions = static_cast<double>(functionDepth_) + 1;
    return std::min(locals_, kMostActiveLocals * functions) + kMostUpvalues * (functions - 1);
}

// Blocks open with function, if, do (a loop's when a while or for header stands before it) and repeat, and close
// with end and until; a source the compiler refuses may leave them unmatched.
void CompileWork::followBlocks(const SourceToken& token) {
    const std::string& word = token.text;
    auto open = [&](Block::Kind kind, double localsBefore) {
        blocks_.push_back({kind, localsBefore, conditions_});
        if (kind == Block::kFunction) {
            ++functionDepth_;
            conditions_ = 0;
        }
    };
    if (word == "function") {
        open(Block::kFunction, locals_);
    } else if (word == "if") {
        open(Block::kIf, locals_);
    } else if (word == "while" || word == "for") {
        loopHeaders_.push_back({blocks_.size(), locals_});
    } else if (word == "repeat") {
        open(Block::kLoop, locals_);
    } else if (word == "do") {
        if (!loopHeaders_.empty() && loopHeaders_.back().depth == blocks_.size()) {
            open(Block::kLoop, loopHeaders_.back().localsBefore);
            loopHeaders_.pop_back();
        } else {
            open(Block::kDo, locals_);
        }
    } else if ((word == "end" || word == "until") && !blocks_.empty()) {
        const Block closed = blocks_.back();
        blocks_.pop_back();
        locals_ = closed.localsBefore;
        if (closed.kind == Block::kFunction) {
            --functionDepth_;
            conditions_ = closed.conditionsBefore;
        }
        while (!loopHeaders_.empty() && loopHeaders_.back().depth > blocks_.size())
            loopHeaders_.pop_back();
    }
}

// Each jump the compiler adds to a list walks the list to its end: an if's exits at each elseif and else, a loop's
// breaks at each break, and the exits of the expression being read at each condition. An expression ends where
// a statement, a field or an argument does; one in parentheses may join its lists to those around it.
double CompileWork::jumpSteps(const SourceToken& token) {
    static constexpr std::string_view kComparisons[] = {"==", "~=", "<", "<=", ">", ">="};
    if (token.kind == SourceToken::kSymbol) {
        if (std::find(std::begin(kComparisons), std::end(kComparisons), token.text) != std::end(kComparisons))
            return conditions_++;
        if (token.text == "(" || token.text == "[" || token.text == "{") {
            bracketConditions_.push_back(conditions_);
            conditions_ = 0;
        } else if (token.text == ")" || token.text == "]" || token.text == "}") {
            const double outer = bracketConditions_.empty() ? 0 : bracketConditions_.back();
            if (!bracketConditions_.empty())
                bracketConditions_.pop_back();
            conditions_ = outer + (token.text == ")" ? conditions_ : 0);
        } else if (token.text == "," || token.text == ";" || token.text == "=") {
            conditions_ = 0;
        }
        return 0;
    }
    if (token.kind != SourceToken::kName)
        return 0;
    const std::string& word = token.text;
    if (word == "and" || word == "or" || word == "not")
        return conditions_++;
    if (!isReservedWord(word)) {
        // A name right after a whole operand starts a statement.
        if (endsOperand(previous_))
            conditions_ = 0;
        return 0;
    }
    if (word == "nil" || word == "true" || word == "false" || word == "function")
        return 0;
    conditions_ = 0;
    if ((word == "elseif" || word == "else") && !blocks_.empty() && blocks_.back().kind == Block::kIf)
        return blocks_.back().exits++;
    if (word == "break") {
        for (auto block = blocks_.rbegin(); block != blocks_.rend() && block->kind != Block::kFunction; ++block) {
            if (block->kind == Block::kLoop)
                return block->breaks++;
        }
    }
    return 0;
}

}  // namespace lu::sandbox
