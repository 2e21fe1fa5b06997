/*
 * Evaluates the argument-driven local transform of animation nodes. Each channel samples its keys
 * at its argument's current value, clamping at the ends and blending linearly or spherically
 * between keys. Position offsets are summed, rotations are multiplied, and scalings are chained
 * along their sampled orientations. calcLocalMatrix composes scale, rotation, translation and the
 * node's own matrix in that order, and accumulateMatrix passes that local matrix to the shared
 * tree walk. The stored type narrows by which channel lists are empty, and the bone variant
 * reports the identity as its plain local matrix.
 */
#include "nodes/arg_animation_node.h"

#include <algorithm>

namespace model {

namespace {

// The pair (k, k + 1) around t and the blend factor, for t strictly inside the list. Always ends, NaN
// included: times are compared only through upper_bound.
template <class Key>
std::size_t bracket(const kx::vector<Key>& keys, double t) {
    // upper_bound finds the first key later than t. For times 0, 1, 2 and t = 1.5 it points at
    // index 2, so k = 1 and the pair is (1, 2); for t = 1 exactly it also gives index 2, so s
    // becomes 0 and key 1's value results.
    const auto upper = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](double value, const Key& key) { return value < key.time; });
    const std::size_t index = static_cast<std::size_t>(upper - keys.begin());
    // The clamp keeps k + 1 inside the list for any t, and needs at least two keys, which
    // sampleKeys ensures before calling.
    return std::clamp<std::size_t>(index, 1, keys.size() - 1) - 1;
}

template <class Key, class Value, class Blend>
bool sampleKeys(const kx::vector<Key>& keys, double t, Value& out, Blend blend) {
    if (keys.empty())
        return false;
    if (keys.front().time >= t || keys.size() == 1) {
        out = keys.front().value;
        return true;
    }
    if (t >= keys.back().time) {
        out = keys.back().value;
        return true;
    }
    const std::size_t k = bracket(keys, t);
    // Times strictly increase and t lies strictly between the first and last keys here, so the
    // divisor is positive and s falls in (0, 1]; keys at 1 and 3 with t = 2 give s = 0.5.
    const double s = (t - keys[k].time) / (keys[k + 1].time - keys[k].time);
    out = blend(keys[k].value, keys[k + 1].value, s);
    return true;
}

osg::Matrixd rotationMatrix(const osg::Quat& q) { return osg::Matrixd::rotate(q); }

}  // namespace

bool sampleVectorKeys(const kx::vector<ArgAnimationNode::VectorKey>& keys, double t, osg::Vec3d& out) {
    // Component-wise a * (1 - s) + b * s.
    return sampleKeys(keys, t, out, [](const osg::Vec3d& a, const osg::Vec3d& b, double s) {
        return osg::Vec3d(a.x() * (1.0 - s) + b.x() * s, a.y() * (1.0 - s) + b.y() * s,
                          a.z() * (1.0 - s) + b.z() * s);
    });
}

bool sampleRotationKeys(const kx::vector<ArgAnimationNode::RotationKey>& keys, double t, osg::Quat& out) {
    // osg::Quat::slerp takes the factor first, then the quaternions to blend from and to.
    return sampleKeys(keys, t, out, [](const osg::Quat& a, const osg::Quat& b, double s) {
        osg::Quat result;
        result.slerp(s, a, b);
        return result;
    });
}

// Empty channel lists also give ArgScaleNode, because only !p && !r is tested there; position plus
// scale channels fall through to ArgAnimationNode.
std::uint32_t ArgAnimationNode::getStoredType() const {
    const bool p = !positionChannels.empty();
    const bool r = !rotationChannels.empty();
    const bool s = !scaleChannels.empty();
    if (p && !r && !s)
        return NodeType::ArgPositionNode;
    if (r && !p && !s)
        return NodeType::ArgRotationNode;
    if (!p && !r)
        return NodeType::ArgScaleNode;
    return NodeType::ArgAnimationNode;
}

void ArgAnimationNode::accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const {
    osg::Matrixd local;
    // local starts as the identity, so calcLocalMatrix leaves exactly the node's local matrix in
    // it.
    calcLocalMatrix(arguments, local);
    node_bodies::accumulateThrough(*this, local, arguments, m);
}

osg::Matrixd& ArgAnimationNode::mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool) {
    return node_bodies::absorb(matrix, out, m);
}

void ArgAnimationNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    Node::forEachArgument(function);
    // Channels left at kNoArgument are not reported.
    auto report = [&](std::uint32_t argument) {
        if (argument != kNoArgument)
            function(argument);
    };
    for (const PositionChannel& channel : positionChannels)
        report(channel.argument);
    for (const RotationChannel& channel : rotationChannels)
        report(channel.argument);
    for (const ScaleChannel& channel : scaleChannels)
        report(channel.argument);
}

// A scale channel counts as keyless only when both its orientation and scale lists are empty; a
// node with no channels answers true.
bool ArgAnimationNode::hasNoKeys() const {
    return std::all_of(positionChannels.begin(), positionChannels.end(),
                       [](const PositionChannel& c) { return c.keys.empty(); }) &&
           std::all_of(rotationChannels.begin(), rotationChannels.end(),
                       [](const RotationChannel& c) { return c.keys.empty(); }) &&
           std::all_of(scaleChannels.begin(), scaleChannels.end(), [](const ScaleChannel& c) {
               return c.orientationKeys.empty() && c.scaleKeys.empty();
           });
}

void ArgAnimationNode::calcLocalMatrix(const IModelArguments& arguments, osg::Matrixd& out) const {
    auto valueOf = [&](std::uint32_t argument) {
        return static_cast<double>(arguments.getArgumentValue(argument));
    };

    // Channels whose key list is empty add nothing, because the sampler then returns false.
    osg::Vec3d p = position;
    for (const PositionChannel& channel : positionChannels) {
        osg::Vec3d offset;
        if (sampleVectorKeys(channel.keys, valueOf(channel.argument), offset))
            p += offset;
    }

    // Starts from the identity, multiplies in the channel rotations in list order, and takes the
    // base rotation last.
    osg::Quat r(0.0, 0.0, 0.0, 1.0);
    for (const RotationChannel& channel : rotationChannels) {
        osg::Quat q;
        if (sampleRotationKeys(channel.keys, valueOf(channel.argument), q))
            r = r * q;
    }
    r = r * rotation;

    // A default osg::Matrixd is the identity, so a node with no scale channels adds no channel
    // scaling.
    osg::Matrixd channelScale;
    for (const ScaleChannel& channel : scaleChannels) {
        osg::Quat orientation(0.0, 0.0, 0.0, 1.0);
        // The result is ignored: with no orientation keys the sampler leaves the identity in
        // place. A channel without scale keys is skipped entirely below.
        sampleRotationKeys(channel.orientationKeys, valueOf(channel.argument), orientation);
        osg::Vec3d factors;
        if (!sampleVectorKeys(channel.scaleKeys, valueOf(channel.argument), factors))
            continue;
        // Rotating, scaling and rotating back makes the factors act along the sampled
        // orientation's axes; with the identity orientation this is a plain scale.
        channelScale = channelScale * rotationMatrix(orientation) * osg::Matrixd::scale(factors) *
                       rotationMatrix(orientation.inverse());
    }

    const osg::Matrixd baseScale = rotationMatrix(scaleOrientation) * osg::Matrixd::scale(scale) *
                                   rotationMatrix(scaleOrientation.inverse());
    // With OSG row vectors, a point is scaled first and the node's matrix is applied last;
    // position (1, 0, 0) with scale 2 maps point (1, 0, 0) to (3, 0, 0).
    out = out * channelScale * baseScale * rotationMatrix(r) * osg::Matrixd::translate(p) * matrix;
}

void ArgAnimationNode::setPositionChannels(const kx::vector<PositionChannel>& channels) {
    // Passing the node's own list, for example from getPositionChannels(), skips the copy. The
    // other two setters work the same way.
    if (&channels != &positionChannels)
        positionChannels = channels;
}

void ArgAnimationNode::setRotationChannels(const kx::vector<RotationChannel>& channels) {
    if (&channels != &rotationChannels)
        rotationChannels = channels;
}

void ArgAnimationNode::setScaleChannels(const kx::vector<ScaleChannel>& channels) {
    if (&channels != &scaleChannels)
        scaleChannels = channels;
}

const osg::Matrixd& ArgAnimatedBone::getLocalMatrix() const {
    // A function-local static, so the returned reference outlives the call; default construction
    // makes it the identity.
    static const osg::Matrixd identity;
    return identity;
}

void initCreated(ArgAnimatedBone& bone, const ArgAnimationNode& source) {
    // Assigns through the base reference, so only the ArgAnimationNode part is copied.
    static_cast<ArgAnimationNode&>(bone) = source;
}

}  // namespace model
