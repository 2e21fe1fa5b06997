#include "walk/argument_animation.h"

#include <algorithm>

#include "animation/argument_controllers.h"
#include "animation/key_readers.h"
#include "animation/key_reduction.h"
#include "class_registry.h"
#include "errors/export_errors.h"
#include "kivrel/IKivrel.h"
#include "kx/utf8.h"

namespace {

constexpr float kKeyTolerance = 1e-4f;
constexpr double kOpenRangeEnd = 1e300;

IKivrel* asArgumentController(Control* control, Class_ID cid) {
    if (!control || control->ClassID() != cid)
        return nullptr;
    return static_cast<IKivrel*>(control);
}

// The static part of an argument controller, else the plain controller at time 0; `value` is left alone
// without a controller.
template <class Value>
void readBaseValue(Control* plain, IKivrel* argument, Value& value) {
    if (argument) {
        argument->GetStaticValue(&value, CTRL_ABSOLUTE);
    } else if (plain) {
        Interval valid = NEVER;
        plain->GetValue(0, &value, valid, CTRL_ABSOLUTE);
    }
}

osg::Quat negatedAxis(const Quat& q) { return osg::Quat(-q.x, -q.y, -q.z, q.w); }

void readBaseValues(model::ArgAnimationNode& animation, Control* const (&plain)[3], IKivrel* const (&argument)[3]) {
    Point3 position(0, 0, 0);
    readBaseValue(plain[0], argument[0], position);
    animation.position = osg::Vec3d(position.x, position.y, position.z);

    Quat rotation;
    readBaseValue(plain[1], argument[1], rotation);
    animation.rotation = negatedAxis(rotation);

    ScaleValue scale(Point3(1, 1, 1));
    readBaseValue(plain[2], argument[2], scale);
    animation.scaleOrientation = negatedAxis(scale.q);
    animation.scale = osg::Vec3d(scale.s.x, scale.s.y, scale.s.z);
}

}  // namespace

model::Ref<model::ArgAnimationNode> readArgAnimation(INode* node) {
    Control* transform = node->GetTMController();
    Control* plain[3] = {};
    if (transform) {
        plain[0] = transform->GetPositionController();
        plain[1] = transform->GetRotationController();
        plain[2] = transform->GetScaleController();
    }
    IKivrel* const argument[3] = {asArgumentController(plain[0], KIVREL_POSITION_CLASS_ID),
                                  asArgumentController(plain[1], KIVREL_ROTATION_CLASS_ID),
                                  asArgumentController(plain[2], KIVREL_SCALE_CLASS_ID)};
    ArgumentControllers byArgument;
    for (int slot = 0; slot < 3; ++slot)
        collectArgumentControllers(byArgument, argument[slot], slot);
    if (byArgument.empty())
        return {};

    const std::string name = wide_to_utf8(node->GetName());
    kx::vector<model::ArgAnimationNode::PositionChannel> positions;
    kx::vector<model::ArgAnimationNode::RotationChannel> rotations;
    kx::vector<model::ArgAnimationNode::ScaleChannel> scales;
    for (const auto& [arg, slots] : byArgument) {
        const auto a = static_cast<std::uint32_t>(arg);
        PositionKeys positionKeys, scaleKeys;
        RotationKeys rotationKeys, orientationKeys;
        readPositionControllerKeys(positionKeys, slots[0], name.c_str());
        readRotationControllerKeys(rotationKeys, slots[1], name.c_str());
        readScaleControllerKeys(orientationKeys, scaleKeys, slots[2], name.c_str());
        if (!positionKeys.empty()) {
            sortAndReduceKeys(positionKeys, positionKeys, kKeyTolerance, true);
            positions.push_back({a, positionKeys});
        }
        if (!rotationKeys.empty()) {
            sortAndReduceKeys(rotationKeys, rotationKeys, kKeyTolerance, true);
            rotations.push_back({a, rotationKeys});
        }
        if (!orientationKeys.empty() || !scaleKeys.empty()) {
            sortAndReduceKeys(orientationKeys, orientationKeys, kKeyTolerance, true);
            sortAndReduceKeys(scaleKeys, scaleKeys, kKeyTolerance, true);
            scales.push_back({a, orientationKeys, scaleKeys});
        }
    }

    auto animation = model::ClassRegistry::instance().create<model::ArgAnimationNode>();
    animation->setPositionChannels(positions);
    animation->setRotationChannels(rotations);
    animation->setScaleChannels(scales);
    readBaseValues(*animation, plain, argument);
    return animation;
}

ArgVisibilityReader::Reading ArgVisibilityReader::readController(IKivrel* visibility) {
    Reading reading;
    for (int i = 0; i < visibility->GetControllerCount(); ++i) {
        const int argument = visibility->GetEntryArgument(i);
        if (argument < 0)
            continue;
        Control* keyed = visibility->GetController(i);
        if (!keyed)
            continue;
        const int count = keyed->NumKeys();
        if (count <= 0) {
            reading.keyless = true;
            if (keyless_.insert(keyed).second)
                ++reading.firstMet;
            continue;
        }
        kx::vector<double> times;
        for (int k = 0; k < count; ++k)
            times.push_back(keyTimeSeconds(keyed->GetKeyTime(k)));
        std::sort(times.begin(), times.end());
        if (times.size() % 2 != 0)
            times.push_back(kOpenRangeEnd);
        model::ArgVisibilityNode::Entry entry;
        entry.argument = static_cast<std::uint32_t>(argument);
        for (std::size_t k = 0; k < times.size(); k += 2)
            entry.ranges.push_back({times[k], times[k + 1]});
        reading.entries.push_back(std::move(entry));
    }
    return reading;
}

model::Ref<model::ArgVisibilityNode> ArgVisibilityReader::read(INode* node) {
    IKivrel* visibility = asArgumentController(node->GetVisController(), KIVREL_VISIBILITY_CLASS_ID);
    if (!visibility)
        return {};
    auto found = readings_.find(visibility);
    const bool firstRead = found == readings_.end();
    if (firstRead)
        found = readings_.emplace(visibility, readController(visibility)).first;
    const Reading& reading = found->second;
    const int reports = std::max(firstRead ? reading.firstMet : 0, reading.keyless ? 1 : 0);
    const std::string name = wide_to_utf8(node->GetName());
    for (int i = 0; i < reports; ++i)
        logExportError("Zero number of keys! In node: %s.\tFile: %s:%d.", name.c_str(), __FILE__, __LINE__);
    if (reading.entries.empty())
        return {};
    auto result = model::ClassRegistry::instance().create<model::ArgVisibilityNode>(reading.entries);
    result->setName(name.c_str());
    return result;
}
