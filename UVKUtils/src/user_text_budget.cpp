#include "user_text_budget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "kx/clock.h"
#include "kxvfs/lua/state.h"

namespace lu::sandbox {
namespace {

constexpr std::int64_t kMemoryBudget = 64 << 20;
// What one instruction does to one value is bounded by its size. With no block beyond this, a table's hash part
// stays under 2^16 nodes (rehashing 2^15 keys chosen to share one chain takes about a second, 2^14 a quarter of
// that), and comparing or converting a string takes milliseconds.
constexpr std::size_t kLargestBlock = 2 << 20;
constexpr double kSecondsBudget = 1.0;
// A call that ends is charged the time it took beyond this, at its bound's rate, when that is more than its work:
// real texts take microseconds, so their charge stays their work, while texts that each stop just short of their
// clock (one instruction compares two long strings) cannot add up to minutes on shared work.
constexpr double kUncountedSeconds = 0.001;
// Copying and collecting this many bytes costs about one instruction.
constexpr double kBytesPerWorkUnit = 32;
// Short enough that the costliest single instructions (comparing two of the longest strings: milliseconds) cannot
// add up to a noticeable pause between two checks.
constexpr int kInstructionsPerCheck = 20;
constexpr double kWorkPerCheckpoint = 10'000;

struct RunBudget {
    lua_State* L;
    lua_Alloc inner;
    void* innerData;
    double limit;
    std::int64_t grown = 0;
    double work = 0;
    bool stopped = false;
    double nextCheckpoint = kWorkPerCheckpoint;
    int instructionsUntilHook = kInstructionsPerCheck;
    std::int64_t deadline = 0;
};

void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize);

RunBudget* runningBudget(lua_State* L) {
    void* data = nullptr;
    return lua_getallocf(L, &data) == budgetedAlloc ? static_cast<RunBudget*>(data) : nullptr;
}

bool exhausted(const RunBudget& budget) { return budget.work > budget.limit || kx_clock_ticks() > budget.deadline; }

int stop(lua_State* L, RunBudget& budget) {
    budget.stopped = true;
    return luaL_error(L, "too much work");
}

void checkHook(lua_State* L, lua_Debug*);

// The next instruction runs the hook, which raises the error a running library function or allocation cannot.
void checkAtNextInstruction(RunBudget& budget) {
    budget.instructionsUntilHook = 1;
    lua_sethook(budget.L, checkHook, LUA_MASKCOUNT, 1);
}

void checkHook(lua_State* L, lua_Debug*) {
    RunBudget* budget = runningBudget(L);
    if (!budget)
        return;
    budget->work += budget->instructionsUntilHook;
    if (budget->instructionsUntilHook != kInstructionsPerCheck) {
        budget->instructionsUntilHook = kInstructionsPerCheck;
        lua_sethook(L, checkHook, LUA_MASKCOUNT, kInstructionsPerCheck);
    }
    if (exhausted(*budget))
        stop(L, *budget);
}

void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<RunBudget*>(data);
    const auto before = static_cast<std::int64_t>(block ? oldSize : 0);
    const auto change = static_cast<std::int64_t>(newSize) - before;
    if (change > 0 && (newSize > kLargestBlock || budget->grown + change > kMemoryBudget))
        return nullptr;
    void* result = budget->inner(budget->innerData, block, oldSize, newSize);
    if (result || newSize == 0)
        budget->grown += change;
    if (change > 0) {
        budget->work += static_cast<double>(change) / kBytesPerWorkUnit;
        if (budget->work >= budget->nextCheckpoint) {
            budget->nextCheckpoint = budget->work + kWorkPerCheckpoint;
            checkAtNextInstruction(*budget);
        }
    }
    return result;
}

// The compiler reads this much source between two checks: milliseconds, even for constructs whose compile time
// grows with the square of their length.
constexpr std::size_t kSourcePiece = 4096;

struct SourceReader {
    const char* text;
    std::size_t left;
    RunBudget* budget;
    bool stopped = false;
};

const char* readSourcePiece(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<SourceReader*>(data);
    *size = 0;
    if (reader->left == 0)
        return nullptr;
    if (reader->budget && exhausted(*reader->budget)) {
        reader->stopped = true;
        return nullptr;
    }
    const char* piece = reader->text;
    *size = std::min(reader->left, kSourcePiece);
    reader->text += *size;
    reader->left -= *size;
    return piece;
}

}  // namespace

void boundedLoadString(lua_State* L, const char* text, std::size_t size) {
    // luaL_loadstring names the chunk by its whole text, of which messages show at most the first line, cut far
    // shorter than this: the same messages, without a second copy of the text in the state.
    constexpr std::size_t kLongestShownName = 256;
    const std::size_t nameSize = std::min({std::strcspn(text, "\n\r") + 1, kLongestShownName, size});
    const std::string name(text, nameSize);
    SourceReader reader{text, size, runningBudget(L)};
    const int status = lua_load(L, readSourcePiece, &reader, name.c_str());
    if (reader.stopped) {
        lua_pop(L, 1);
        stop(L, *reader.budget);
    }
    if (status != 0)
        lua_error(L);
}

void chargeWork(lua_State* L, double units) {
    RunBudget* budget = runningBudget(L);
    if (!budget)
        return;
    budget->work += units;
    if (budget->work < budget->nextCheckpoint)
        return;
    budget->nextCheckpoint = budget->work + kWorkPerCheckpoint;
    if (exhausted(*budget))
        stop(L, *budget);
}

int boundedCall(lua_State* L, int nargs, SharedWork* shared) {
    SharedWork alone;
    if (!shared)
        shared = &alone;
    RunBudget budget{L, nullptr, nullptr, std::min(kCallWork, shared->left)};
    const std::int64_t started = kx_clock_ticks();
    budget.deadline = started + static_cast<std::int64_t>(kSecondsBudget * kx_clock_frequency());
    budget.inner = lua_getallocf(L, &budget.innerData);
    lua_setallocf(L, budgetedAlloc, &budget);
    lua_sethook(L, checkHook, LUA_MASKCOUNT, kInstructionsPerCheck);
    const int status = kx_lua_pcall(L, nargs, LUA_MULTRET, 0);
    lua_sethook(L, nullptr, 0, 0);
    lua_setallocf(L, budget.inner, budget.innerData);
    const double seconds = static_cast<double>(kx_clock_ticks() - started) / kx_clock_frequency();
    const double clockWork = std::max(0.0, seconds - kUncountedSeconds) * (kCallWork / kSecondsBudget);
    shared->left -= budget.stopped ? budget.limit : std::min(std::max(budget.work, clockWork), budget.limit);
    shared->lastStopped = status != 0 && budget.stopped;
    return status;
}

}  // namespace lu::sandbox
