// The handlers of the four reserved fields of a node's text. Each takes a value list of exactly the type word and
// one value and ignores any other length silently.
// - NodeFlagHandler: "TYPE" as a string of words joined by '|' (exact, case-sensitive); replaces the flags; an
//   unknown word (empty, blank-padded, other case) throws "Unknown node type: <word>." after the earlier words'
//   bits are set.
// - NormalSmoothFlagHandler: "SMOOTH_NORMALS" as a number, accepted only when the smoothing mode lets marked
//   nodes decide (modes 2 and 3); its constructor sets the start value from the mode.
// - NoConnectorFlagHandler: "NO_CONNECTOR" as a number. Both flags are true when the value rounded half up is not 0.
// - DamageHandler: "DAMAGE_ARGUMENT" as a number truncated toward zero, clamped to the int32 range.
#pragma once

#include <cstdint>

#include "func_handler.h"

class NodeFlagHandler : public lu::FuncHandler {
public:
    explicit NodeFlagHandler(std::uint32_t& target) : target_(&target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const lu::ValueList& values) override;

private:
    std::uint32_t* target_;
};

class NormalSmoothFlagHandler : public lu::FuncHandler {
public:
    explicit NormalSmoothFlagHandler(bool& target);
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const lu::ValueList& values) override;

private:
    bool* target_;
    bool forced_;
};

class NoConnectorFlagHandler : public lu::FuncHandler {
public:
    explicit NoConnectorFlagHandler(bool& target) : target_(&target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const lu::ValueList& values) override;

private:
    bool* target_;
};

class DamageHandler : public lu::FuncHandler {
public:
    explicit DamageHandler(std::int32_t& target) : target_(&target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const lu::ValueList& values) override;

private:
    std::int32_t* target_;
};

// The smoothing start value of a mode: on for 1 "On" and 3 "Marked, def. On".
bool smoothingDefault(std::uint32_t mode);
