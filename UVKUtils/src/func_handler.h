// lu::FuncHandler: what receives one field of a parsed user-defined text. The parser offers each field to a
// list of handlers in order; the first whose accepts() answers true gets handle() and no later one is asked.
// The value list holds the type word first, then the value texts; it is never empty. Errors are thrown as
// kx::ExtException. Handlers hold plain references to their targets and live for one parse.
#pragma once

#include <initializer_list>
#include <string>

#include "kx/containers.h"
#include "kx/ptr.h"
#include "kx/shared.h"

namespace lu {

using ValueList = kx::vector<std::string>;

class FuncHandler : public kx::Shared {
public:
    ~FuncHandler() override = default;
    virtual bool accepts(const std::string& name, const std::string& typeWord) = 0;
    virtual void handle(const std::string& name, const ValueList& values) = 0;
};

using HandlerList = kx::vector<kx::Ptr<FuncHandler>>;

// The general handlers' test: a name that is not reserved and a type word among `words` (exact).
bool acceptsWord(const std::string& name, const std::string& typeWord, std::initializer_list<const char*> words);

// The fields of the node flag handlers: "TYPE", "SMOOTH_NORMALS", "NO_CONNECTOR", "DAMAGE_ARGUMENT" (exact case).
// The general handlers refuse them whatever their type word.
bool isReservedName(const std::string& name);

}  // namespace lu
