#include "compile_work.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "constant_table_model.h"
#include "support/user_text_fixture.h"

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
// charged so: a chain of elseif branches, whose list of jumps the compiler walks at each branch.
TEST(CompileWorkTest, ListsOfFieldsCostAFieldWhateverTheirLengthAndChainsOfBranchesTheSquare) {
    const double fields300 = compile(vec3Chunk(300)).work, fields3000 = compile(vec3Chunk(3000)).work;
    EXPECT_LT(fields3000, 11 * fields300);
    EXPECT_GT(fields3000, 9 * fields300);

    auto chain = [](int branches) {
        std::string text = "p={a = (function() if x then ";
        for (int i = 0; i < branches; ++i)
            text += "elseif x then ";
        return text + "end end)()};";
    };
    EXPECT_GT(compile(chain(8000)).work, 50 * compile(chain(800)).work);
}

// Each name is compared with the locals in sight; locals declared in every way count.
TEST(CompileWorkTest, NamesAreChargedTheLocalsDeclaredBeforeThem) {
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
    const std::function<std::string(int)> declarations[] = {
        [&](int n) { return "local " + list(n) + " "; },
        [&](int n) { return "for " + list(n) + " in f do end "; },
        [&](int n) { return "function f(" + list(n) + ") end "; }};
    for (const auto& declare : declarations) {
        const double ten = compile(declare(10) + "p={" + names + "}").work - none;
        const double twenty = compile(declare(20) + "p={" + names + "}").work - none;
        EXPECT_GT(ten, 10) << declare(10);
        EXPECT_GT(twenty, 1.4 * ten) << declare(20);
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
