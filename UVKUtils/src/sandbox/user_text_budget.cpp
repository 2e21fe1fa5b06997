#include "user_text_budget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "compile_work.h"
#include "frame_view.h"
#include "instruction_work.h"
#include "interpreter_view.h"
#include "kxvfs/lua/state.h"
#include "longest_chains.h"
#include "processor_clock.h"
#include "string_table_load.h"
#include "table_view.h"
#include "whole_collections.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using interp::layout::Table;

constexpr std::int64_t kMemoryBudget = 64 << 20;
// With no block beyond this, a table's hash part stays under 2^16 nodes and a string under 2 MiB.
constexpr std::size_t kLargestBlock = 2 << 20;
// A call that grew its memory beyond this at some point may have left garbage and grown tables (the string table
// full of dead strings refuses to grow past the largest block) worth collecting before the next; a call that
// failed, beyond a smaller amount.
constexpr std::int64_t kLeftBehind = 1 << 20;
constexpr std::int64_t kLeftBehindByFailure = 64 << 10;

// The last resort's clock is read as the call starts and every so many steps.
constexpr int kStepsPerClockRead = 1024;

// A table a step may have added a key to, as it was before: a rehash gives it a new hash part or array.
struct WatchedTable {
    const Table* table = nullptr;
    const void* node = nullptr;
    int hashSlots = 0;
    int arraySlots = 0;
};

struct RunBudget {
    // The state the call runs in, whose allocator marks an ended call.
    lua_State* state = nullptr;
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    StringTableLoad* strings = nullptr;
    interp::LongestChains chains;
    double limit = 0;
    // The processor time past which the call is stopped, moved on by the time whole collections inside it took.
    std::int64_t deadline = 0;
    std::int64_t grown = 0;
    std::int64_t peakGrown = 0;
    // The growth at the last whole collection (or at the start), and what it may grow by before the next.
    std::int64_t grownAtCollection = 0;
    std::int64_t growthBeforeCollection = 0;
    double work = 0;
    WatchedTable watched;
    // A string the library's buffer is building: its bytes and the string table's load before.
    std::size_t bufferBytes = 0;
    bool bufferOpen = false;
    std::uint32_t mostOfOneLengthBefore = 0;
    // Once the call is stopped for work or its memory bound refused a block, it ends: whatever caught the error,
    // the next step or charge raises it again, with the stop's message. The state then allocates through
    // endedAlloc, by which the count hook tells an ended call at no cost to an ordinary step.
    bool stopped = false;
    bool refused = false;
    std::string stopMessage;
    int stepsUntilClockRead = kStepsPerClockRead;
    // The name of the chunk the call compiled, whose frames are the text's own.
    std::string textChunk;
};

void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize);
void* endedAlloc(void* data, void* block, size_t oldSize, size_t newSize);

// The running call's budget, whether or not the call has ended; null outside a bounded call.
RunBudget* runningBudget(lua_State* L) {
    void* data = nullptr;
    const lua_Alloc alloc = lua_getallocf(L, &data);
    return alloc == budgetedAlloc || alloc == endedAlloc ? static_cast<RunBudget*>(data) : nullptr;
}

bool exhausted(RunBudget& budget) {
    if (budget.work > budget.limit)
        return true;
    if (--budget.stepsUntilClockRead > 0)
        return false;
    budget.stepsUntilClockRead = kStepsPerClockRead;
    return processorTicks() > budget.deadline;
}

bool ended(const RunBudget& budget) { return budget.stopped || budget.refused; }

void markEnded(RunBudget& budget) { lua_setallocf(budget.state, endedAlloc, &budget); }

// What is left to charge, for walks that stop counting where the call would stop anyway.
double workLeft(const RunBudget& budget) { return std::max(0.0, budget.limit - budget.work) + 1; }

// "source:line:" of a frame, as Lua names a position in its errors; empty for a frame that runs no Lua code.
std::string positionOf(const lua_Debug& frame) {
    if (frame.currentline <= 0)
        return {};
    return std::string(frame.short_src) + ":" + std::to_string(frame.currentline) + ":";
}

// Where a stopped call was: the innermost frame of the text's own chunk, else the innermost frame running Lua code.
std::string runningPosition(lua_State* L, const RunBudget& budget) {
    std::string innermost;
    lua_Debug frame;
    for (int level = 0; lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sl", &frame))
            continue;
        std::string position = positionOf(frame);
        if (!budget.textChunk.empty() && budget.textChunk == frame.source && !position.empty())
            return position;
        if (innermost.empty())
            innermost = std::move(position);
    }
    return innermost;
}

// Raises the error that ended the call again: the stop's message, or the memory bound's refusal.
[[gnu::cold, gnu::noinline]] int raiseEnd(lua_State* L, const RunBudget& budget) {
    if (budget.stopped)
        lua_pushlstring(L, budget.stopMessage.data(), budget.stopMessage.size());
    else
        lua_pushliteral(L, "not enough memory");
    return lua_error(L);
}

// Every stop for work, whatever found it (a step, a library function, the compiler, the clock), raises the one
// message: where the text was, then "too much work".
int stop(lua_State* L, RunBudget& budget, const std::string& position) {
    if (!ended(budget)) {
        budget.stopped = true;
        budget.stopMessage = (position.empty() ? "" : position + " ") + "too much work";
        markEnded(budget);
    }
    return raiseEnd(L, budget);
}

// Kept out of line, so that the steps that do not stop pay nothing for the message.
[[gnu::cold, gnu::noinline]] int stop(lua_State* L, RunBudget& budget) {
    return stop(L, budget, runningPosition(L, budget));
}

// A step's work: the count hook has already raised the end of a call that ended.
void chargeStep(lua_State* L, RunBudget& budget, double work) {
    budget.work += work + budget.chains.takeLookedAt() / kScannedNodesPerUnit;
    if (exhausted(budget))
        stop(L, budget);
}

// Any other charge, which may come after something caught the error that ended the call.
void charge(lua_State* L, RunBudget& budget, double work) {
    if (ended(budget))
        raiseEnd(L, budget);
    chargeStep(L, budget, work);
}

// Looking at so many slots of a table's array and nodes of its hash part, as a rehash counts or fills them and a
// traversal skips them.
double scannedWork(double arraySlots, double nodes) {
    return arraySlots / kScannedSlotsPerUnit + nodes / kScannedNodesPerUnit;
}

// Re-inserting every key of the hash part along its chain, counted up to what the call may still do.
double reinsertWork(const Table& table, double left) {
    return interp::chainGroups(table, left * kChainNodesPerUnit).walks / kChainNodesPerUnit;
}

// A rehash counts the keys of the old parts, fills the new ones and re-inserts every key of the hash part along
// its chain; the new parts' memory is charged as it is allocated.
double rehashWork(const RunBudget& budget) {
    const WatchedTable& before = budget.watched;
    const Table& table = *before.table;
    if (table.node == before.node && table.sizearray == before.arraySlots)
        return 0;
    return scannedWork(before.arraySlots + std::max(0, table.sizearray - before.arraySlots),
                       static_cast<double>(before.hashSlots) + interp::hashSlots(table)) +
           reinsertWork(table, workLeft(budget));
}

// What the step that added keys to the watched table did to it.
void settleWatched(lua_State* L, RunBudget& budget) {
    if (!budget.watched.table)
        return;
    const double work = rehashWork(budget);
    budget.watched = {};
    charge(L, budget, work);
}

void watch(RunBudget& budget, const Table* table) {
    if (table)
        budget.watched = {table, table->node, interp::hashSlots(*table), table->sizearray};
}

// Takes in the strings made since the last step, charging the count's own look at the whole table when it took one.
void takeInNewStrings(lua_State* L, RunBudget& budget) {
    budget.work += budget.strings->update(L) / kChainStringsPerUnit;
}

// The collector runs whole (whole_collections.h), here once the call's own allocations have grown the heap enough.
void collectWhenGrown(lua_State* L, RunBudget& budget) {
    if (budget.grown - budget.grownAtCollection < budget.growthBeforeCollection)
        return;
    const std::int64_t before = processorTicks();
    budget.growthBeforeCollection = collectWhole(L);
    budget.grownAtCollection = budget.grown;
    // The time a collection takes follows the whole heap, the state's beside the call's: not the call's to answer for.
    budget.deadline += processorTicks() - before;
}

// Runs before every instruction, with the running function's registers on the stack.
void countHook(lua_State* L, lua_Debug*) {
    void* data = nullptr;
    const lua_Alloc alloc = lua_getallocf(L, &data);
    if (alloc != budgetedAlloc) [[unlikely]] {
        if (alloc == endedAlloc)
            raiseEnd(L, *static_cast<RunBudget*>(data));
        return;
    }
    auto* budget = static_cast<RunBudget*>(data);
    settleWatched(L, *budget);
    takeInNewStrings(L, *budget);
    collectWhenGrown(L, *budget);
    const StepWork step =
        instructionWork(L, interp::currentInstruction(L), *budget->strings, budget->chains, workLeft(*budget));
    watch(*budget, step.stores);
    chargeStep(L, *budget, step.work);
}

// Counts what it allocates and notes new blocks for the string table's load; the next step checks the bound, as
// an allocation cannot raise the error.
void* budgetedAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<RunBudget*>(data);
    const auto before = static_cast<std::int64_t>(block ? oldSize : 0);
    const auto change = static_cast<std::int64_t>(newSize) - before;
    if (change > 0 && (newSize > kLargestBlock || budget->grown + change > kMemoryBudget)) {
        budget->refused = true;
        markEnded(*budget);
        return nullptr;
    }
    if (block) {
        budget->strings->forgetBlock(block);
        budget->chains.forget(block);
    }
    void* result = budget->inner(budget->innerData, block, oldSize, newSize);
    if (result || newSize == 0) {
        budget->grown += change;
        budget->peakGrown = std::max(budget->peakGrown, budget->grown);
    }
    if (result && !block)
        budget->strings->noteNewBlock(result, newSize);
    if (change > 0)
        budget->work += static_cast<double>(change) / kAllocatedBytesPerUnit;
    if (result && !block)
        budget->work += kUnitsPerBlock;
    return result;
}

// An ended call allocates as before, under another name.
void* endedAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
    return budgetedAlloc(data, block, oldSize, newSize);
}

struct SourceReader {
    const char* text;
    RunBudget* budget;
    CompileWork work;
    bool stopped = false;
    // Where the piece the bound refused starts.
    std::size_t stoppedAt = 0;
};

// The line the lexer counts at `offset`: each "\n", "\r", "\n\r" or "\r\n" ends one (llex.c:inclinenumber).
int lineAt(std::string_view text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        if (i + 1 < offset && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != text[i])
            ++i;
        ++line;
    }
    return line;
}

// "source:line:" of the chunk named `name`, as the compiler names a position in its errors.
std::string compilePosition(lua_State* L, const std::string& name, int line) {
    lua_Debug chunk;
    if (luaL_loadbuffer(L, "", 0, name.c_str()) != 0) {
        lua_pop(L, 1);
        return {};
    }
    lua_getinfo(L, ">S", &chunk);
    return std::string(chunk.short_src) + ":" + std::to_string(line) + ":";
}

// Each piece, a token and what follows it, is charged before the compiler reads it, with the strings made from
// earlier tokens already in the string table's load.
const char* readSourcePiece(lua_State* L, void* data, size_t* size) {
    auto* reader = static_cast<SourceReader*>(data);
    *size = 0;
    CompileWork::Piece piece;
    if (reader->stopped || !reader->work.next(piece))
        return nullptr;
    if (RunBudget* budget = reader->budget) {
        takeInNewStrings(L, *budget);
        budget->work += piece.work;
        if (piece.madeString) {
            budget->work += static_cast<double>(*piece.madeString) / kCopiedBytesPerUnit +
                            budget->strings->internWork(*piece.madeString);
        }
        if (ended(*budget) || exhausted(*budget)) {
            reader->stopped = true;
            reader->stoppedAt = piece.start;
            return nullptr;
        }
    }
    *size = piece.size;
    return reader->text + piece.start;
}

template <class Work>
void chargeRunning(lua_State* L, Work&& work) {
    if (RunBudget* budget = runningBudget(L)) {
        settleWatched(L, *budget);
        takeInNewStrings(L, *budget);
        charge(L, *budget, work(*budget));
    }
}

const Table* tableAt(lua_State* L, int index) { return interp::tableOf(interp::stackValue(L, index)); }

// Walks of a table count nodes up to what the call has left.
template <class Walk>
void chargeTableWalk(lua_State* L, int index, Walk&& walk) {
    const Table* table = tableAt(L, index);
    if (!table)
        return;
    chargeRunning(L, [&](RunBudget& budget) {
        return walk(*table, workLeft(budget) * kChainNodesPerUnit, budget.chains) / kChainNodesPerUnit;
    });
}

// The garbage a call left is collected and what it grew given back (Lua halves its string table and its buffer
// once a cycle), so nothing it did weighs on the calls after it; its results and error stay.
void collectLeftovers(lua_State* L) {
    for (int cycles = 0; cycles < 64; ++cycles) {
        const interp::StringTableShape before = interp::stringTableShape(L);
        collectWhole(L);
        if (interp::stringTableShape(L).buckets >= before.buckets && cycles > 0)
            break;
    }
}

double countedWork(const RunBudget& budget, const CountedWork& counted) {
    constexpr double kUnitsPerCopiedByte = 1 / kCopiedBytesPerUnit;
    double work = counted.units + static_cast<double>(counted.stringBytes) * kUnitsPerCopiedByte +
                  budget.strings->internWorkOfEach(counted.strings, counted.stringBytes);
    if (counted.built)
        work += budget.strings->bufferWork(counted.builtBytes);
    return work;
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
    if (reader.budget)
        reader.budget->textChunk = name;
    const int status = lua_load(L, readSourcePiece, &reader, name.c_str());
    if (reader.stopped) {
        lua_pop(L, 1);
        stop(L, *reader.budget, compilePosition(L, name, lineAt({text, size}, reader.stoppedAt)));
    }
    if (status != 0)
        lua_error(L);
}

// The strings the call made are taken in by the next step, each charged its chain as it was before: what making it
// walked.
void chargeCounted(lua_State* L, const CountedWork& counted) {
    if (RunBudget* budget = runningBudget(L))
        charge(L, *budget, countedWork(*budget, counted));
}

void chargeCountedLater(lua_State* L, const CountedWork& counted) {
    if (RunBudget* budget = runningBudget(L))
        budget->work += countedWork(*budget, counted);
}

void chargeWork(lua_State* L, double units) {
    chargeRunning(L, [&](const RunBudget&) { return units; });
}

double chargeableWork(lua_State* L) {
    const RunBudget* budget = runningBudget(L);
    return budget ? workLeft(*budget) : std::numeric_limits<double>::infinity();
}

void chargeValues(lua_State* L, double count) {
    chargeRunning(L, [&](const RunBudget&) { return count / kMovedValuesPerUnit; });
}

void chargeCalls(lua_State* L, double count) {
    chargeRunning(L, [&](const RunBudget&) { return count * kUnitsPerCall; });
}

void chargeTableLength(lua_State* L, int index) {
    chargeTableWalk(L, index, [](const Table& t, double limit, interp::LongestChains& chains) {
        return interp::lengthSearchSteps(t, limit, chains);
    });
}

double tableLookupWork(lua_State* L, int index, int key) {
    RunBudget* budget = runningBudget(L);
    const Table* table = tableAt(L, index);
    if (!budget || !table)
        return 0;
    return interp::lookupNodes(*table, interp::stackValue(L, key), workLeft(*budget) * kChainNodesPerUnit,
                               budget->chains) /
           kChainNodesPerUnit;
}

void chargeTableRange(lua_State* L, int index, double first, double last) {
    chargeTableWalk(L, index, [&](const Table& t, double limit, interp::LongestChains& chains) {
        return std::max(0.0, last - first + 1) + interp::rangeWalk(t, first, last, limit, chains).nodes;
    });
}

// A rehash of the table as it stands: its parts counted and filled again, every key of its hash part re-inserted.
double rehashWorkOf(const Table& table, double left) {
    return scannedWork(2.0 * table.sizearray, 2.0 * interp::hashSlots(table)) + reinsertWork(table, left);
}

// Each move is charged its read and write before any key is walked, so a count the call cannot pay stops it at
// once; then the chains the keys walk, and for each key the table lacks a rehash it may cause.
void chargeTableMoves(lua_State* L, int index, double readFirst, double writeFirst, double count) {
    const Table* table = tableAt(L, index);
    if (!table || count <= 0)
        return;
    chargeRunning(L, [&](const RunBudget&) { return count * kUnitsPerMovedElement; });
    chargeRunning(L, [&](RunBudget& budget) {
        const double limit = workLeft(budget) * kChainNodesPerUnit;
        const double read = interp::rangeWalk(*table, readFirst, readFirst + count - 1, limit, budget.chains).nodes;
        const interp::RangeWalk written =
            interp::rangeWalk(*table, writeFirst, writeFirst + count - 1, limit, budget.chains);
        double work = (read + written.nodes) / kChainNodesPerUnit;
        // A new key is set in a free node, or the table is rehashed to find it one.
        if (written.absent > 0)
            work += written.absent * (2 / kChainNodesPerUnit + rehashWorkOf(*table, workLeft(budget)));
        return work;
    });
}

// next() looks at every slot, finds each key of the hash part again along its chain, and hands out each entry, a
// step as costly as an instruction.
void chargeTableTraversal(lua_State* L, int index) {
    const Table* table = tableAt(L, index);
    if (!table)
        return;
    chargeRunning(L, [&](const RunBudget& budget) {
        return scannedWork(table->sizearray, interp::hashSlots(*table)) + interp::liveEntries(*table) +
               reinsertWork(*table, workLeft(budget));
    });
}

// The library function may add keys to the table: its longest chain is looked for again when next asked.
void watchTable(lua_State* L, int index) {
    if (RunBudget* budget = runningBudget(L)) {
        settleWatched(L, *budget);
        const Table* table = tableAt(L, index);
        if (table)
            budget->chains.changed(*table);
        watch(*budget, table);
    }
}

void chargeComparedBytes(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](const RunBudget&) { return static_cast<double>(bytes) / kComparedBytesPerUnit; });
}

void chargeConvertedBytes(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](const RunBudget&) { return static_cast<double>(bytes) / kConvertedBytesPerUnit; });
}

void chargeMadeStrings(lua_State* L, std::size_t length, std::size_t count) {
    chargeRunning(L, [&](const RunBudget& budget) {
        return static_cast<double>(length * count) / kCopiedBytesPerUnit + budget.strings->internWork(length, count);
    });
}

void chargeBuffer(lua_State* L, std::size_t bytes) {
    chargeRunning(L, [&](RunBudget& budget) {
        budget.bufferBytes = bytes;
        budget.bufferOpen = true;
        budget.mostOfOneLengthBefore = budget.strings->heaviest().mostOfOneLength;
        return budget.strings->bufferWork(bytes);
    });
}

void chargeBufferBuilt(lua_State* L, std::size_t bytes) {
    const RunBudget* running = runningBudget(L);
    if (!running || !running->bufferOpen)
        return;
    chargeRunning(L, [&](RunBudget& budget) {
        double work = 0;
        if (bytes > budget.bufferBytes) {
            work += budget.strings->bufferWork(bytes) - budget.strings->bufferWork(budget.bufferBytes);
            budget.bufferBytes = bytes;
        }
        work += budget.strings->piecesWork(budget.bufferBytes, budget.mostOfOneLengthBefore);
        budget.bufferBytes = 0;
        budget.bufferOpen = false;
        return std::max(0.0, work);
    });
}

int boundedCall(lua_State* L, int nargs, SharedWork* shared, double own) {
    interp::requireKnownLayout();
    SharedWork alone;
    if (!shared)
        shared = &alone;
    shared->left += shared->perCall;
    collectWhenGrown(L);
    StringTableLoad& strings = StringTableLoad::of(L);
    strings.settle(L);
    RunBudget budget{};
    budget.state = L;
    budget.strings = &strings;
    budget.limit = std::min(kCallWork, own + shared->left);
    const double allowedSeconds = kClockStallSeconds + budget.limit * kClockSecondsPerUnit;
    budget.deadline = processorTicks() + static_cast<std::int64_t>(allowedSeconds * kProcessorTicksPerSecond);
    // The call runs on a thread of its own, so the stack and the list of frames it grew go with it: Lua never
    // shrinks a list of frames that once passed its limit, and a later call would then recurse deeper.
    lua_State* thread = lua_newthread(L);
    lua_insert(L, -(nargs + 2));
    lua_xmove(L, thread, nargs + 1);
    budget.inner = lua_getallocf(L, &budget.innerData);
    lua_setallocf(L, budgetedAlloc, &budget);
    lua_sethook(thread, countHook, LUA_MASKCOUNT, 1);
    budget.growthBeforeCollection = growthBeforeCollection(L);
    const int status = kx_lua_pcall(thread, nargs, LUA_MULTRET, 0);
    lua_sethook(thread, nullptr, 0, 0);
    strings.update(L);
    lua_setallocf(L, budget.inner, budget.innerData);
    const int results = lua_gettop(thread);
    luaL_checkstack(L, results, "too many results");
    lua_xmove(thread, L, results);
    lua_remove(L, -(results + 1));
    if (budget.peakGrown > (status != 0 ? kLeftBehindByFailure : kLeftBehind)) {
        collectLeftovers(L);
        strings.lookAtWholeTable(L);
    }
    const double charged = budget.stopped ? budget.limit : std::min(budget.work, budget.limit);
    shared->left -= std::max(0.0, charged - own);
    shared->lastStopped = status != 0 && budget.stopped;
    shared->lastWork = charged;
    return status;
}

bool errorEndsCall(lua_State* L, int status) {
    const RunBudget* budget = runningBudget(L);
    return budget && (ended(*budget) || status == LUA_ERRMEM);
}

}  // namespace lu::sandbox
