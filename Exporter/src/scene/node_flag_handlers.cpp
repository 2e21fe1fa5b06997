#include "scene/node_flag_handlers.h"

#include <string_view>
#include <utility>

#include "kx/exception.h"
#include "kx/strings.h"
#include "scene/node_params.h"
#include "settings/user_settings.h"
#include "value_text.h"

namespace {

constexpr std::pair<std::string_view, std::uint32_t> kTypeWords[] = {
    {"renderable", NODE_RENDERABLE},
    {"connector", NODE_CONNECTOR},
    {"light", NODE_LIGHT},
    {"fake_lights", NODE_FAKE_LIGHTS},
    {"collision_shell", NODE_COLLISION_SHELL},
    {"collision_line", NODE_COLLISION_LINE},
    {"bounding_box", NODE_BOUNDING_BOX},
    {"lod_root", NODE_LOD_ROOT},
    {"user_box", NODE_USER_BOX},
    {"ik_bone", NODE_IK_BONE},
    {"number_root", NODE_NUMBER_ROOT},
    {"skin_box", NODE_SKIN_BOX},
    {"gcollision_shell", NODE_GCOLLISION_SHELL},
    {"water_mask", NODE_WATER_MASK},
};

bool isOneValue(const lu::ValueList& values) { return values.size() == 2; }

bool roundsToNonZero(const std::string& text) {
    return lu::truncateToInt32(static_cast<double>(lu::readFloat(text)) + 0.5) != 0;
}

}  // namespace

bool smoothingDefault(std::uint32_t mode) { return mode == 1 || mode == 3; }

bool NodeFlagHandler::accepts(const std::string& name, const std::string& typeWord) {
    return name == "TYPE" && typeWord == "string";
}

void NodeFlagHandler::handle(const std::string&, const lu::ValueList& values) {
    if (!isOneValue(values))
        return;
    *target_ = 0;
    for (const std::string& word : split(values[1], "|", false)) {
        bool known = false;
        for (const auto& [typeWord, bit] : kTypeWords) {
            if (word == typeWord) {
                *target_ |= bit;
                known = true;
                break;
            }
        }
        if (!known)
            throw kx::ExtException("Unknown node type: " + word + ".", __FILE__, __LINE__);
    }
}

NormalSmoothFlagHandler::NormalSmoothFlagHandler(bool& target) : target_(&target) {
    const std::uint32_t mode = UserSettings::instance().getSmoothNormals();
    forced_ = mode == 0 || mode == 1;
    *target_ = smoothingDefault(mode);
}

bool NormalSmoothFlagHandler::accepts(const std::string& name, const std::string& typeWord) {
    return !forced_ && name == "SMOOTH_NORMALS" && typeWord == "float";
}

void NormalSmoothFlagHandler::handle(const std::string&, const lu::ValueList& values) {
    if (isOneValue(values))
        *target_ = roundsToNonZero(values[1]);
}

bool NoConnectorFlagHandler::accepts(const std::string& name, const std::string& typeWord) {
    return name == "NO_CONNECTOR" && typeWord == "float";
}

void NoConnectorFlagHandler::handle(const std::string&, const lu::ValueList& values) {
    if (isOneValue(values))
        *target_ = roundsToNonZero(values[1]);
}

bool DamageHandler::accepts(const std::string& name, const std::string& typeWord) {
    return name == "DAMAGE_ARGUMENT" && typeWord == "float";
}

void DamageHandler::handle(const std::string&, const lu::ValueList& values) {
    if (isOneValue(values))
        *target_ = lu::truncateToInt32(lu::readFloat(values[1]));
}
