// Animation samples of fake lights: the tracks "l1", "l2", ... (animated float properties, one per light in light
// order), each sampled at 128 even times from 0.0 to 1.0. A track without keys samples to 0.0.
#pragma once

#include <cstddef>

#include "kx/containers.h"
#include "properties.h"
#include "property_list.h"

inline constexpr std::size_t kFakeLightSamples = 128;

// The samples of `lightCount` tracks, light after light; empty when one track is missing.
kx::vector<float> readLightAnimation(const model::PropertyList& properties, std::size_t lightCount);
// `count` values at even steps from `from` to `to` (`from` alone for one value); 0.0 where the track has no keys.
kx::vector<float> sampleFloatTrack(const kx::vector<model::AnimatedFloatProperty::Key>& keys, double from, double to,
                                   std::size_t count);
