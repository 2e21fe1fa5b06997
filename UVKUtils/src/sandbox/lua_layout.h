// How the Lua 5.1.5 library this system links lays out the structures the sandbox reads where Lua's API does not
// tell (lobject.h, lstate.h, on a 64-bit machine): values, tables, strings and the string table, closures,
// prototypes and their local variables, call frames and open upvalues. Only the fields read are named; the rest is
// padding. interp::layoutIsKnown checks these places on a real state before anything relies on them. Read-only:
// nothing here is ever written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lu::interp::layout {

// Value types (lua.h), and the key of a collected entry (lobject.h).
enum Type : int { kNil = 0, kBoolean = 1, kLightUserdata = 2, kNumber = 3, kString = 4, kTable = 5, kDeadKey = 11 };

struct Value {
    union {
        const void* gc;
        const void* p;
        double n;
        int b;
    };
    int tt;
};
static_assert(sizeof(Value) == 16);

struct Node {
    Value value;
    Value key;  // its padding holds nothing
    const Node* next;
};
static_assert(sizeof(Node) == 40 && offsetof(Node, next) == 32);

struct Table {
    const void* gcNext;
    std::uint8_t tt;
    std::uint8_t marked;
    std::uint8_t flags;
    std::uint8_t lsizenode;
    const Table* metatable;
    const Value* array;
    const Node* node;
    const Node* lastfree;
    const void* gclist;
    int sizearray;
};
static_assert(sizeof(Table) == 64 && offsetof(Table, node) == 32 && offsetof(Table, sizearray) == 56);

struct String {
    const String* next;
    std::uint8_t tt;
    std::uint8_t marked;
    std::uint8_t reserved;
    std::uint32_t hash;
    std::size_t length;
};
static_assert(sizeof(String) == 24);

// The string table, which opens the global state: buckets, strings in use, bucket count.
struct StringTable {
    const String* const* buckets;
    std::uint32_t strings;
    std::int32_t size;
};

// A local variable's name and the instructions it is live over (its first, and the one after its last).
struct LocVar {
    const void* varname;
    int startpc;
    int endpc;
};
static_assert(sizeof(LocVar) == 16 && offsetof(LocVar, startpc) == 8);

struct Proto {
    const void* gcNext;
    std::uint8_t tt;
    std::uint8_t marked;
    const Value* k;
    const std::uint32_t* code;
    const Proto* const* p;
    const int* lineinfo;
    const LocVar* locvars;
    const void* upvalues;
    const void* source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int linedefined;
    int lastlinedefined;
    const void* gclist;
    std::uint8_t nups;
    std::uint8_t numparams;
    std::uint8_t isVararg;
    std::uint8_t maxstacksize;
};
static_assert(offsetof(Proto, sizek) == 76 && offsetof(Proto, nups) == 112 && offsetof(Proto, maxstacksize) == 115);
static_assert(offsetof(Proto, code) == 24 && offsetof(Proto, locvars) == 48 && offsetof(Proto, sizecode) == 80 &&
              offsetof(Proto, sizep) == 88 && offsetof(Proto, sizelocvars) == 92);

// A Lua or a C closure: the header they share, then a Lua closure's environment and prototype.
struct Closure {
    const void* gcNext;
    std::uint8_t tt;
    std::uint8_t marked;
    std::uint8_t isC;
    std::uint8_t nupvalues;
    const void* gclist;
    const Table* env;
    const Proto* p;
};
static_assert(offsetof(Closure, env) == 24 && offsetof(Closure, p) == 32);

struct CallInfo {
    const Value* base;
    const Value* func;
    const Value* top;
    const std::uint32_t* savedpc;
    int nresults;
    int tailcalls;
};
static_assert(sizeof(CallInfo) == 40 && offsetof(CallInfo, savedpc) == 24);

struct UpVal {
    const UpVal* next;  // the next open upvalue, lower on the stack
    std::uint8_t tt;
    std::uint8_t marked;
    const Value* v;
};
static_assert(offsetof(UpVal, v) == 16);

struct State {
    const void* gcNext;
    std::uint8_t tt;
    std::uint8_t marked;
    std::uint8_t status;
    const Value* top;
    const Value* base;
    const StringTable* global;  // the global state, which opens with its string table
    const CallInfo* ci;
    const std::uint32_t* savedpc;
    const Value* stackLast;
    const Value* stack;
    const CallInfo* endCi;
    const CallInfo* baseCi;
    int stacksize;
    int sizeCi;
    std::uint16_t nCcalls;
    std::uint16_t baseCcalls;
    std::uint8_t hookmask;
    std::uint8_t allowhook;
    int basehookcount;
    int hookcount;
    const void* hook;
    Value globals;
    Value env;
    const UpVal* openupval;
};
static_assert(offsetof(State, global) == 32 && offsetof(State, ci) == 40 && offsetof(State, savedpc) == 48 &&
              offsetof(State, baseCi) == 80 && offsetof(State, nCcalls) == 96 && offsetof(State, baseCcalls) == 98 &&
              offsetof(State, openupval) == 152);

}  // namespace lu::interp::layout
