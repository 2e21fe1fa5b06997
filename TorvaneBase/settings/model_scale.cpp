#include "settings/model_scale.h"

#include <algorithm>

namespace {

struct ModelScale {
    std::string_view label;
    double factor;
};

constexpr ModelScale kScales[kModelScaleCount] = {
    {"100:1", 0.01}, {"50:1", 0.02}, {"25:1", 0.04}, {"20:1", 0.05}, {"10:1", 0.1},    {"1:1", 1.0},
    {"1:10", 10.0},  {"1:20", 20.0}, {"1:25", 25.0}, {"1:50", 50.0}, {"1:100", 100.0},
};

const ModelScale& scaleAt(std::int32_t index) { return kScales[std::clamp(index, 0, kModelScaleCount - 1)]; }

}  // namespace

double modelScaleFactor(std::int32_t index) { return scaleAt(index).factor; }

std::string_view modelScaleLabel(std::int32_t index) { return scaleAt(index).label; }

std::int32_t modelScaleIndex(std::string_view label) {
    for (std::int32_t i = 0; i < kModelScaleCount; ++i) {
        if (kScales[i].label == label)
            return i;
    }
    return kDefaultModelScale;
}
