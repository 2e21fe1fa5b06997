#include "user_text_budget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "compared_constants.h"
#include "compile_work.h"
#include "instruction_work.h"
#include "interpreter_view.h"
#include "kx/clock.h"
#include "kx/exception.h"
#include "kxvfs/lua/state.h"
#include "string_table_load.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

constexpr std::int64_t kMemoryBudget = 64 << 20;
// With no block beyond this, a table's hash part stays under 2^16 nodes and a string under 2 MiB.
constexpr std::size_t kLargestBlock = 2 << 20;

// The last resort: a call is stopped once it has taken this much time for each unit it is allowed, fifty times what
// a unit of the slowest kind takes. Read every so many steps, so that a short call reads it only as it starts.
constexpr double kSecondsPerAllowedUnit = 5e-6;
constexpr int kStepsPerClockRead = 1024;

struct RunBudget {
    lua_State* L;
    lua_Alloc inner;
    void* innerData;
    StringTableLoad* strings;
    double limit;
    std::int64_t deadline;
    std::int64_t grown = 0;
    // The largest block allocated since the compiled code started to run: what its steps may walk.
    std::size_t largestBlock = 0;
    // The longest string constant that the code compiled in this call compares or converts.
    std::size_t longestConstant = 0;
    double work = 0;
    // A string the library's buffer is building: its bytes and the string table's load before.
    std::size_t bufferBytes = 0;
    std::uint32_t mostOfOneLengthBefore = 0;
    bool stopped = false;
    int stepsUntilClockRead = kStepsPerClockRead;
};

void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize);

RunBudget* runningBudget(lua_State* L) {
    void* data = nullptr;
    return lua_getallocf(L, &data) == budgetedAlloc ? static_cast<RunBudget*>(data) : nullptr;
}

double tableWalk(const RunBudget& budget) { return static_cast<double>(budget.largestBlock) / kBlockBytesPerUnit; }

bool exhausted(RunBudget& budget) {
    if (budget.work > budget.limit)
        return true;
    if (--budget.stepsUntilClockRead > 0)
        return false;
    budget.stepsUntilClockRead = kStepsPerClockRead;
    return kx_clock_ticks() > budget.deadline;
}

int stop(lua_State* L, RunBudget& budget) {
    budget.stopped = true;
    return luaL_error(L, "too much work");
}

void charge(lua_State* L, RunBudget& budget, double work) {
    budget.work += work;
    if (exhausted(budget))
        stop(L, budget);
}

// Runs before every instruction, with the running function's registers on the stack.
void countHook(lua_State* L, lua_Debug*) {
    RunBudget* budget = runningBudget(L);
    if (!budget)
        return;
    budget->strings->update(L);
    const StepContext context{tableWalk(*budget), budget->longestConstant, budget->strings};
    charge(L, *budget, instructionWork(L, interp::currentInstruction(L), context));
}

// Counts what it allocates and notes new blocks for the string table's load; the next step checks the bound, as
// an allocation cannot raise the error.
void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<RunBudget*>(data);
    const auto before = static_cast<std::int64_t>(block ? oldSize : 0);
    const auto change = static_cast<std::int64_t>(newSize) - before;
    if (change > 0 && (newSize > kLargestBlock || budget->grown + change > kMemoryBudget))
        return nullptr;
    if (block)
        budget->strings->forgetBlock(block);
    void* result = budget->inner(budget->innerData, block, oldSize, newSize);
    if (result || newSize == 0)
        budget->grown += change;
    if (result && !block)
        budget->strings->noteNewBlock(result, newSize);
    if (change > 0) {
        budget->work += static_cast<double>(change) / kAllocatedBytesPerUnit;
        budget->largestBlock = std::max(budget->largestBlock, newSize);
    }
    return result;
}

struct SourceReader {
    const char* text;
    RunBudget* budget;
    CompileWork work;
    bool stopped = false;
};

// Each piece, a token and what follows it, is charged before the compiler reads it, with the strings made from
// earlier tokens already in the string table's load.
const char* readSourcePiece(lua_State* L, void* data, size_t* size) {
    auto* reader = static_cast<SourceReader*>(data);
    *size = 0;
    CompileWork::Piece piece;
    if (reader->stopped || !reader->work.next(piece))
        return nullptr;
    if (RunBudget* budget = reader->budget) {
        budget->strings->update(L);
        budget->work += piece.work;
        if (piece.madeString) {
            budget->work += static_cast<double>(*piece.madeString) / kCopiedBytesPerUnit +
                            budget->strings->internWork(*piece.madeString);
        }
        if (exhausted(*budget)) {
            reader->stopped = true;
            return nullptr;
        }
    }
    *size = piece.size;
    return reader->text + piece.start;
}

template <class Work>
void chargeRunning(lua_State* L, Work&& work) {
    if (RunBudget* budget = runningBudget(L)) {
        budget->strings->update(L);
        charge(L, *budget, work(*budget));
    }
}

}  // namespace

double textWork(std::size_t textBytes) {
    return std::min(kCallWork, kTextBaseWork + kTextWorkPerByte * static_cast<double>(textBytes));
}

void boundedLoadString(lua_State* L, const char* text, std::size_t size) {
    // luaL_loadstring names the chunk by its whole text, of which messages show at most the first line, cut far
    // shorter than this: the same messages, without a second copy of the text in the state.
    constexpr std::size_t kLongestShownName = 256;
    const std::size_t nameSize = std::min({std::strcspn(text, "\n\r") + 1, kLongestShownName, size});
    const std::string name(text, nameSize);
    SourceReader reader{text, runningBudget(L), CompileWork({text, size})};
    const int status = lua_load(L, readSourcePiece, &reader, name.c_str());
    if (reader.stopped) {
        lua_pop(L, 1);
        stop(L, *reader.budget);
    }
    if (status != 0)
        lua_error(L);
    // No constant is longer than the text. What the compiler built, the code does not walk.
    if (reader.budget) {
        reader.budget->longestConstant = std::max(reader.budget->longestConstant, longestComparedConstant(L, size));
        reader.budget->largestBlock = 0;
    }
}

void chargeSteps(lua_State* L, double steps) {
    chargeRunning(L, [&](const RunBudget& budget) { return steps * (1 + tableWalk(budget)); });
}

void chargeComparedBytes(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](const RunBudget&) { return static_cast<double>(bytes) / kComparedBytesPerUnit; });
}

void chargeConvertedBytes(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](const RunBudget&) { return static_cast<double>(bytes) / kConvertedBytesPerUnit; });
}

void chargeFormattedBytes(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](const RunBudget&) { return static_cast<double>(bytes) / kFormattedBytesPerUnit; });
}

void chargeMadeStrings(lua_State* L, std::size_t length, std::size_t count) {
    chargeRunning(L, [&](const RunBudget& budget) {
        return static_cast<double>(length * count) / kCopiedBytesPerUnit + budget.strings->internWork(length, count);
    });
}

void chargeBuffer(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](RunBudget& budget) {
        budget.bufferBytes = bytes;
        budget.mostOfOneLengthBefore = budget.strings->heaviest().mostOfOneLength;
        return budget.strings->bufferWork(bytes);
    });
}

void chargeBufferBuilt(lua_State* L) {
    const RunBudget* running = runningBudget(L);
    if (!running || running->bufferBytes == 0)
        return;
    chargeRunning(L, [&](RunBudget& budget) {
        const double work = budget.strings->piecesWork(budget.bufferBytes, budget.mostOfOneLengthBefore);
        budget.bufferBytes = 0;
        return work;
    });
}

int boundedCall(lua_State* L, int nargs, SharedWork* shared, double own) {
    static const bool layoutKnown = interp::layoutIsKnown();
    if (!layoutKnown)
        throw kx::ExtException("The Lua library's layout is not the one user texts are bounded by.", __FILE__,
                               __LINE__);
    SharedWork alone;
    if (!shared)
        shared = &alone;
    shared->left += shared->perCall;
    StringTableLoad& strings = StringTableLoad::of(L);
    strings.settle(L);
    const double limit = std::min(kCallWork, own + shared->left);
    const auto allowedTicks = static_cast<std::int64_t>(limit * kSecondsPerAllowedUnit * kx_clock_frequency());
    RunBudget budget{L, nullptr, nullptr, &strings, limit, kx_clock_ticks() + allowedTicks};
    budget.inner = lua_getallocf(L, &budget.innerData);
    lua_setallocf(L, budgetedAlloc, &budget);
    lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    const int status = kx_lua_pcall(L, nargs, LUA_MULTRET, 0);
    lua_sethook(L, nullptr, 0, 0);
    lua_setallocf(L, budget.inner, budget.innerData);
    strings.update(L);
    const double charged = budget.stopped ? budget.limit : std::min(budget.work, budget.limit);
    shared->left -= std::max(0.0, charged - own);
    shared->lastStopped = status != 0 && budget.stopped;
    shared->lastWork = charged;
    return status;
}

}  // namespace lu::sandbox
