// The exporter's material conversion as the light, fake-light and line converters ask it (the material keeper's
// getMaterial): the model material for a host material on a node of a model class, for an object kind (0 mesh,
// 1 spline, 2 line); empty for no material. Repeated calls for one host material give the same shared object.
#pragma once

#include <cstdint>
#include <functional>

#include "host/node.h"
#include "material.h"

using MaterialSource =
    std::function<model::MaterialPtr(Mtl* material, std::uint32_t objectKind, const char* nodeClassName, INode* node)>;

inline constexpr std::uint32_t kMeshObject = 0;
inline constexpr std::uint32_t kSplineObject = 1;
inline constexpr std::uint32_t kLineObject = 2;
