#include "compile_work.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "constant_table_model.h"
#include "work_rates.h"
#include "../support/user_text_fixture.h"

namespace {

using lu::sandbox::CompileWork;
using lu::sandbox::ConstantTableModel;

struct Compiled {
    std::string read;
    double work = 0;
    std::size_t strings = 0;
};

Compiled compile(std::string_view source) {
    Compiled out;
    CompileWork work(source);
    CompileWork::Piece piece;
    while (work.next(piece)) {
        out.read += source.substr(piece.start, piece.size);
        out.work += piece.work;
        out.strings += piece.madeString.has_value();
    }
    return out;
}

// The chunk a text of `count` vec3 fields is run as.
std::string vec3Chunk(int count) { return "p={" + vec3Fields(count) + "};"; }

// The compiler reads every byte once, in order, whatever the text holds.
TEST(CompileWorkTest, PiecesHandTheCompilerTheWholeSourceInOrder) {
    const std::string sources[] = {
        "",
        "   -- only a comment",
        "p={a = 1, b = 'x y', c = [[\nlong]] --[[ c ]] }",
        "p={a = 'unfinished\n}",
        vec3Chunk(20),
    };
    for (const std::string& source : sources)
        EXPECT_EQ(compile(source).read, source);
    EXPECT_EQ(compile("p={a = 'x', b = c}").strings, 5u);
}

// A list of ordinary fields costs the same a field however long it is; what grows with the square of a count is
// charged so: the lists of jumps the compiler walks to their ends as it adds to them (an if's exits at each
// elseif, a loop's breaks at each break, an expression's exits at each condition). The same count of branches,
// breaks or conditions spread over many statements costs the same each.
TEST(CompileWorkTest, ListsOfFieldsCostAFieldWhateverTheirLengthAndListsOfJumpsTheSquare) {
    const double fields300 = compile(vec3Chunk(300)).work, fields3000 = compile(vec3Chunk(3000)).work;
    EXPECT_LT(fields3000, 11 * fields300);
    EXPECT_GT(fields3000, 9 * fields300);

    auto repeated = [](const std::string& head, const std::string& piece, const std::string& tail, int count) {
        std::string text = "p={a = (function() " + head;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text + tail + " end)()};";
    };
    struct Chain {
        const char* what;
        std::string head, piece, tail;
        // The same pieces each in a statement of its own.
        std::string apart;
    };
    const Chain chains[] = {
        {"elseif", "if x then ", "elseif x then ", "end", "if x then elseif x then end "},
        {"break", "while x do ", "do break end ", "end", "while x do do break end end "},
        {"and", "return x ", "and x ", "", "local y = x and x "},
        {"comparison", "return x ", "or x < y ", "", "local y = x or x < y "},
    };
    for (const Chain& chain : chains) {
        const double small = compile(repeated(chain.head, chain.piece, chain.tail, 800)).work;
        EXPECT_GT(compile(repeated(chain.head, chain.piece, chain.tail, 8000)).work, 50 * small) << chain.what;
        const double apart = compile(repeated("", chain.apart, "", 8000)).work;
        EXPECT_LT(apart, 12 * compile(repeated("", chain.apart, "", 800)).work) << chain.what;
    }
}

// Each name is compared with the locals active where it stands, in each function it lies in: locals declared in
// every way count while their block is open, and cost nothing once it has closed.
TEST(CompileWorkTest, NamesAreChargedTheLocalsActiveWhereTheyStand) {
    std::string names;
    for (int i = 0; i < 5000; ++i)
        names += "x ";
    auto list = [](int count) {
        std::string out = "a0";
        for (int i = 1; i < count; ++i)
            out += ", a" + std::to_string(i);
        return out;
    };
    const double none = compile("p={" + names + "}").work;
    struct Scope {
        std::function<std::string(int)> open;
        const char* close;
    };
    const Scope scopes[] = {
        {[&](int n) { return "local " + list(n) + " "; }, ""},
        {[&](int n) { return "for " + list(n) + " in f do "; }, " end"},
        {[&](int n) { return "function f(" + list(n) + ") "; }, " end"},
        {[&](int n) { return "do local " + list(n) + " "; }, " end"},
    };
    // Each of the 5,000 names is compared with ten more locals.
    const double tenMore = 5000.0 * 10 / lu::sandbox::kLocalsPerUnit;
    for (const Scope& scope : scopes) {
        auto within = [&](int locals) {
            return compile(scope.open(locals) + "p={" + names + "}" + scope.close).work - none;
        };
        EXPECT_GT(within(10), 0.5 * tenMore) << scope.open(10);
        EXPECT_GT(within(20) - within(10), 0.5 * tenMore) << scope.open(20);
        if (*scope.close) {
            const double closed = compile(scope.open(100) + scope.close + " p={" + names + "}").work - none;
            EXPECT_LT(closed, 0.1 * within(100)) << scope.open(100);
        }
    }
    // Within nested functions a name is looked for in each, and among each one's upvalues.
    std::string nested = "p={a = ", closing;
    for (int i = 0; i < 10; ++i) {
        nested += "function() return ";
        closing += " end";
    }
    const double inside = compile(nested + "{" + names + "}" + closing + "}").work;
    const double outside = compile(nested + "{}" + closing + ", b = {" + names + "}}").work;
    EXPECT_GT(inside, outside + 5000);
}

// Numbers whose table hash is the same modulo 2^bits - 1, the divisor of a table of 2^bits nodes: all in one chain
// at that size.
std::string collidingNumbers(int bits, int count) {
    const std::uint64_t modulus = (std::uint64_t{1} << bits) - 1;
    std::string out;
    for (int n = 0; n < count; ++n) {
        const std::uint64_t low = (std::uint64_t(n) * modulus - 0x43300000) & 0xFFFFFFFF;
        const std::uint64_t value = (std::uint64_t{1} << 52) + low;
        out += std::to_string(value) + ",";
    }
    return out;
}

TEST(ConstantTableModelTest, KeysThatShareAChainAtASizeTheTableMayHaveCostTheChain) {
    auto steps = [](const std::string& numbers) {
        ConstantTableModel model;
        double total = 0;
        for (std::size_t at = 0, end; (end = numbers.find(',', at)) != std::string::npos; at = end + 1)
            total += model.meetNumber(std::stod(numbers.substr(at, end - at)));
        return total;
    };
    std::string spread;
    for (int n = 0; n < 4096; ++n)
        spread += std::to_string(0.5 + n) + ",";
    EXPECT_LT(steps(spread), 4096 * 8.0);
    EXPECT_GT(steps(collidingNumbers(12, 4096)), 4096.0 * 4096 / 2);

    // Repeated keys walk their chain again but add nothing to it.
    ConstantTableModel model;
    const double first = model.meetString("key");
    EXPECT_GE(model.meetString("key"), 1);
    EXPECT_LE(model.meetString("key"), first);
}

TEST(ConstantTableModelTest, KeysNoTokenShowsMayLieInEveryChain) {
    ConstantTableModel plain, unknown;
    for (int i = 0; i < 100; ++i)
        unknown.meetUnknown();
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "k" + std::to_string(i);
        const double withUnknown = unknown.meetString(key), without = plain.meetString(key);
        if (i > 300) {
            EXPECT_GE(withUnknown, without + 99) << i;
        }
    }
}

}  // namespace
