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

// What `read` gave for `keyed` the first time it was asked. The key readers of these kinds report nothing, so no
// node's name enters what the nodes share.
template <class Keys, class Read>
const Keys& readOnce(kx::unordered_map<Control*, Keys>& readings, Control* keyed, Read&& read) {
    auto [found, added] = readings.try_emplace(keyed);
    if (added)
        read(found->second);
    return found->second;
}

template <class Keys>
void reduce(Keys& keys) {
    sortAndReduceKeys(keys, keys, kKeyTolerance, true);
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

const PositionKeys& ArgAnimationReader::positionKeys(Control* keyed) {
    return readOnce(positions_, keyed, [&](PositionKeys& keys) {
        readPositionControllerKeys(keys, keyed, "");
        reduce(keys);
    });
}

const RotationKeys& ArgAnimationReader::rotationKeys(Control* keyed) {
    return readOnce(rotations_, keyed, [&](RotationKeys& keys) {
        readRotationControllerKeys(keys, keyed, "");
        reduce(keys);
    });
}

const ArgAnimationReader::ScaleKeys& ArgAnimationReader::scaleKeys(Control* keyed) {
    return readOnce(scales_, keyed, [&](ScaleKeys& keys) {
        readScaleControllerKeys(keys.orientations, keys.factors, keyed, "");
        reduce(keys.orientations);
        reduce(keys.factors);
    });
}

model::Ref<model::ArgAnimationNode> ArgAnimationReader::read(INode* node) {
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

    kx::vector<model::ArgAnimationNode::PositionChannel> positions;
    kx::vector<model::ArgAnimationNode::RotationChannel> rotations;
    kx::vector<model::ArgAnimationNode::ScaleChannel> scales;
    for (const auto& [arg, slots] : byArgument) {
        const auto a = static_cast<std::uint32_t>(arg);
        if (const PositionKeys& keys = positionKeys(slots[0]); !keys.empty())
            positions.push_back({a, keys});
        if (const RotationKeys& keys = rotationKeys(slots[1]); !keys.empty())
            rotations.push_back({a, keys});
        if (const ScaleKeys& keys = scaleKeys(slots[2]); !keys.orientations.empty() || !keys.factors.empty())
            scales.push_back({a, keys.orientations, keys.factors});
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
