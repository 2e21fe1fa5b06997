#include "host/script_function.h"

#include <algorithm>
#include <map>

#include "host/text.h"

namespace {

// Latest registration last: a name's newest Primitive answers until it unregisters.
std::map<MSTR, std::vector<const Primitive*>>& registry() {
    static std::map<MSTR, std::vector<const Primitive*>> r;
    return r;
}

}  // namespace

Primitive::Primitive(const MCHAR* name, PrimitiveFn fn, int flags) : name_(name ? name : u""), fn_(fn), flags_(flags) {
    registry()[name_].push_back(this);
}

Primitive::~Primitive() {
    auto it = registry().find(name_);
    if (it == registry().end())
        return;
    std::erase(it->second, this);
    if (it->second.empty())
        registry().erase(it);
}

void check_arg_count(const MCHAR* function, int expected, int given) {
    if (expected != given)
        throw ArgCountError(function, expected, given);
}

namespace hoststub {

const Primitive* find_function(const MSTR& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second.back();
}

std::vector<MSTR> function_names() {
    std::vector<MSTR> names;
    for (const auto& [name, list] : registry())
        names.push_back(name);
    return names;
}

Value* call_function(const MSTR& name, const std::vector<Value*>& args) {
    const Primitive* fn = find_function(name);
    if (!fn)
        throw ScriptError("Unknown function: " + hoststub::to_utf8(name));
    std::vector<Value*> list = args;
    return fn->apply(list.data(), int(list.size()));
}

}  // namespace hoststub
