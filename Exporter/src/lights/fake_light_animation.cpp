/*
 * Samples the fake lights' float tracks into one flat array of lightCount blocks, each
 * kFakeLightSamples values long.
 */
#include "lights/fake_light_animation.h"

#include <string>

#include "animation/sample_float_keys.h"

kx::vector<float> readLightAnimation(const model::PropertyList& properties, std::size_t lightCount) {
    kx::vector<float> samples;
    samples.reserve(lightCount * kFakeLightSamples);
    for (std::size_t i = 1; i <= lightCount; ++i) {
        const auto track = model::getProperty<model::AnimatedFloatProperty>(properties, "l" + std::to_string(i));
        // One missing track discards the samples of every earlier light too.
        if (!track)
            return {};
        const kx::vector<float> values = sampleFloatTrack(track->keys, 0.0, 1.0, kFakeLightSamples);
        samples.insert(samples.end(), values.begin(), values.end());
    }
    return samples;
}

kx::vector<float> sampleFloatTrack(const kx::vector<model::AnimatedFloatProperty::Key>& keys, double from, double to,
                                   std::size_t count) {
    kx::vector<float> values(count, 0.0f);
    // E.g. 128 values from 0.0 to 1.0 step by 1/127, the last landing on 1.0; a count of 0 or 1
    // skips the division.
    const double step = count > 1 ? (to - from) / static_cast<double>(count - 1) : 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sampleFloatKeys(keys, from + static_cast<double>(i) * step, values[i]);
    return values;
}
