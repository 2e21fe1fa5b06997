// Script functions: a plug-in makes a static Primitive for each function it offers; construction registers it by
// name (the registry is built on first use, so static initialisation order does not matter) and destruction, when
// the module unloads, removes it. A later registration of the same name replaces the earlier one until it goes.
// Host user-interface thread only.
#pragma once

#include <vector>

#include "host/script_value.h"

using PrimitiveFn = Value* (*)(Value** args, int count);

class HOSTSTUB_API Primitive {
public:
    Primitive(const MCHAR* name, PrimitiveFn fn, int flags = 0);
    ~Primitive();
    Primitive(const Primitive&) = delete;
    Primitive& operator=(const Primitive&) = delete;

    const MCHAR* name() const { return name_.c_str(); }
    int flags() const { return flags_; }
    Value* apply(Value** args, int count) const { return fn_(args, count); }

private:
    MSTR name_;
    PrimitiveFn fn_;
    int flags_;
};

// Throws ArgCountError(function, expected, given) when the counts differ.
HOSTSTUB_API void check_arg_count(const MCHAR* function, int expected, int given);

namespace hoststub {

// The registered function of that name, or null.
HOSTSTUB_API const Primitive* find_function(const MSTR& name);
// Names of the registered functions, sorted.
HOSTSTUB_API std::vector<MSTR> function_names();
// Calls a registered function; an unknown name throws ScriptError. The result lives until collect_values.
HOSTSTUB_API Value* call_function(const MSTR& name, const std::vector<Value*>& args);

}  // namespace hoststub
