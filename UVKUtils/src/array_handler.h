// lu::ArrayHandler: named float arrays from the type word "array"; a later array of the same name replaces the
// earlier one.
#pragma once

#include "func_handler.h"
#include "kx/containers.h"

namespace lu {

using NamedArrays = kx::unordered_map<std::string, kx::vector<float>>;

class ArrayHandler : public FuncHandler {
public:
    explicit ArrayHandler(NamedArrays& target) : target_(target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const ValueList& values) override;

private:
    NamedArrays& target_;
};

}  // namespace lu
