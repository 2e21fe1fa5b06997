#include "user_text_budget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "kx/clock.h"
#include "kxvfs/lua/state.h"
#include "compared_constants.h"
#include "source_tokens.h"

namespace lu::sandbox {
namespace {

constexpr std::int64_t kMemoryBudget = 64 << 20;
// With no block beyond this, a table's hash part stays under 2^16 nodes and a string under 2 MiB.
constexpr std::size_t kLargestBlock = 2 << 20;

// A unit of work stands for at most about a tenth of a microsecond: an instruction takes less, and each rate
// below is set from the slowest case measured of what it charges for.
// Copying and collecting new bytes.
constexpr double kBytesPerWorkUnit = 32;
// Comparing or converting a string: up to 16 ns a byte under a user's collation, 8 ns a byte of a string of NULs
// (compared a piece between NULs at a time), 2 ns a byte of a long number.
constexpr double kStringBytesPerUnit = 4;
// Walking what a block holds, such as a chain of a table's hash part (a 40-byte node in 2 ns); a rehash of keys
// that share one chain is paid for by the steps that filled the table.
constexpr double kBlockBytesPerUnit = 2048;
// The compiler's work on a token may walk lists that grow with the tokens before it (the jumps of a chain of
// `elseif` or `or`, 5 ns an entry, one entry for every two tokens at most) and the constants met so far.
constexpr double kTokensPerUnit = 80;
// Reading the registers of the running function for its longest string.
constexpr double kSlotsPerUnit = 32;

// The last resort: a call is stopped once it has taken this much time for each unit it is allowed, ten times what
// a unit of the slowest kind takes. Read every so many steps, so that a short call reads it only as it starts.
constexpr double kSecondsPerAllowedUnit = 1e-6;
constexpr int kStepsPerClockRead = 1024;

struct RunBudget {
    lua_State* L;
    lua_Alloc inner;
    void* innerData;
    double limit;
    std::int64_t deadline;
    std::int64_t grown = 0;
    // The largest block allocated since the compiled code started to run: what its steps may walk.
    std::size_t largestBlock = 0;
    double tokensRead = 0;
    // The longest string constant that the code compiled in this call compares or converts.
    std::size_t longestConstant = 0;
    double work = 0;
    bool stopped = false;
    int stepsUntilClockRead = kStepsPerClockRead;
};

void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize);

RunBudget* runningBudget(lua_State* L) {
    void* data = nullptr;
    return lua_getallocf(L, &data) == budgetedAlloc ? static_cast<RunBudget*>(data) : nullptr;
}

// What one step costs beside its own count: what it may walk in the largest block the call holds.
double stepWork(const RunBudget& budget) {
    return 1 + static_cast<double>(budget.largestBlock) / kBlockBytesPerUnit;
}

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

// Runs before every instruction, with the running function's registers on the stack: what the instruction may
// compare or convert is one of them or one of its constants.
void countHook(lua_State* L, lua_Debug*) {
    RunBudget* budget = runningBudget(L);
    if (!budget)
        return;
    const int slots = lua_gettop(L);
    std::size_t longest = budget->longestConstant;
    for (int i = 1; i <= slots; ++i) {
        if (lua_type(L, i) == LUA_TSTRING)
            longest = std::max(longest, lua_objlen(L, i));
    }
    charge(L, *budget,
           stepWork(*budget) + slots / kSlotsPerUnit + static_cast<double>(longest) / kStringBytesPerUnit);
}

// Counts what it allocates; the next instruction checks the bound, as an allocation cannot raise the error.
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
        budget->largestBlock = std::max(budget->largestBlock, newSize);
    }
    return result;
}

// The compiler reads this much source between two checks.
constexpr std::size_t kSourcePiece = 4096;

struct SourceReader {
    const char* text;
    std::size_t size;
    RunBudget* budget;
    kx::vector<std::uint32_t> tokens;
    std::size_t piece = 0;
    bool stopped = false;
};

// Each piece is charged its tokens before the compiler reads it, each token as a walk over all before it.
const char* readSourcePiece(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<SourceReader*>(data);
    const std::size_t at = reader->piece * kSourcePiece;
    *size = 0;
    if (at >= reader->size)
        return nullptr;
    if (RunBudget* budget = reader->budget) {
        const double tokens = reader->tokens[reader->piece];
        budget->work += tokens * (1 + (budget->tokensRead + (tokens - 1) / 2) / kTokensPerUnit);
        budget->tokensRead += tokens;
        if (exhausted(*budget)) {
            reader->stopped = true;
            return nullptr;
        }
    }
    *size = std::min(reader->size - at, kSourcePiece);
    ++reader->piece;
    return reader->text + at;
}

}  // namespace

void boundedLoadString(lua_State* L, const char* text, std::size_t size) {
    // luaL_loadstring names the chunk by its whole text, of which messages show at most the first line, cut far
    // shorter than this: the same messages, without a second copy of the text in the state.
    constexpr std::size_t kLongestShownName = 256;
    const std::size_t nameSize = std::min({std::strcspn(text, "\n\r") + 1, kLongestShownName, size});
    const std::string name(text, nameSize);
    SourceReader reader{text, size, runningBudget(L), countTokensPerPiece({text, size}, kSourcePiece)};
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

void chargeWork(lua_State* L, double steps) {
    if (RunBudget* budget = runningBudget(L))
        charge(L, *budget, steps * stepWork(*budget));
}

void chargeStringWork(lua_State* L, std::size_t bytes) {
    if (RunBudget* budget = runningBudget(L))
        charge(L, *budget, static_cast<double>(bytes) / kStringBytesPerUnit);
}

int boundedCall(lua_State* L, int nargs, SharedWork* shared) {
    SharedWork alone;
    if (!shared)
        shared = &alone;
    shared->left += shared->perCall;
    const double limit = std::min(kCallWork, shared->left);
    const auto allowedTicks = static_cast<std::int64_t>(limit * kSecondsPerAllowedUnit * kx_clock_frequency());
    RunBudget budget{L, nullptr, nullptr, limit, kx_clock_ticks() + allowedTicks};
    budget.inner = lua_getallocf(L, &budget.innerData);
    lua_setallocf(L, budgetedAlloc, &budget);
    lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    const int status = kx_lua_pcall(L, nargs, LUA_MULTRET, 0);
    lua_sethook(L, nullptr, 0, 0);
    lua_setallocf(L, budget.inner, budget.innerData);
    shared->left -= budget.stopped ? budget.limit : std::min(budget.work, budget.limit);
    shared->lastStopped = status != 0 && budget.stopped;
    return status;
}

}  // namespace lu::sandbox
