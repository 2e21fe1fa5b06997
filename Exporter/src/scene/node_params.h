// NodeParams: what a host node's user-defined text says about its export: model properties and named arrays
// (filled by the general handlers), the type flags, whether its normals are smoothed across nodes, whether it
// goes without a connector, and its damage argument (-1 for none). One per exported node, on the host
// user-interface thread.
#pragma once

#include <cstdint>

#include "array_handler.h"
#include "func_handler.h"
#include "property_list.h"

// Bits of the TYPE field, one per word.
enum NodeTypeFlags : std::uint32_t {
    NODE_RENDERABLE = 0x1,
    NODE_CONNECTOR = 0x2,
    NODE_LIGHT = 0x4,
    NODE_FAKE_LIGHTS = 0x8,
    NODE_COLLISION_SHELL = 0x10,
    NODE_COLLISION_LINE = 0x20,
    NODE_BOUNDING_BOX = 0x40,
    NODE_LOD_ROOT = 0x100,
    NODE_USER_BOX = 0x200,
    NODE_IK_BONE = 0x800,
    NODE_NUMBER_ROOT = 0x1000,
    NODE_SKIN_BOX = 0x2000,
    NODE_GCOLLISION_SHELL = 0x4000,
    NODE_WATER_MASK = 0x10000,
};

struct NodeParams {
    // The smoothing start value comes from the user settings' smoothing mode.
    NodeParams();

    model::PropertyList properties;
    lu::NamedArrays arrays;
    std::uint32_t type = 0;
    bool smooth = false;
    bool noConnector = false;
    std::int32_t damageArgument = -1;
};

// The seven handlers of a node's text over `params`, in the order they are offered each field: properties,
// animated properties, arrays, then TYPE, SMOOTH_NORMALS, NO_CONNECTOR and DAMAGE_ARGUMENT.
lu::HandlerList makeNodeHandlers(NodeParams& params);
