// Fake-light records from a node's user properties and a shape: "size" and the front texture corners
// ("tex_coords_lb", "tex_coords_rt", default (0, 0)), the back corners of spot lights ("tex_coords_lb_back",
// "tex_coords_rt_back", unset by default), all stored with v flipped to 1 - v; and one light at every distinct
// end point of the shape's pieces, numbered in piece order.
#pragma once

#include "host/shape.h"
#include "nodes/fake_lights.h"
#include "property_list.h"

void readLightTexCoords(const model::PropertyList& properties, model::FakeOmniLight& light);
// The has-back flag is set only when both back corners are set.
void readLightBackTexCoords(const model::PropertyList& properties, model::FakeSpotLight& light);

kx::vector<model::FakeOmniLight> collectOmniShapeLights(ShapeObject* shape, const model::PropertyList& properties,
                                                        TimeValue t);
kx::vector<model::FakeSpotLight> collectSpotShapeLights(ShapeObject* shape, const model::PropertyList& properties,
                                                        TimeValue t);
