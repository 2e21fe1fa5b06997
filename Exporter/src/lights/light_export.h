// Host omni and spot lights as model light nodes. Colour, multiplier and far attenuation (and a spot light's
// hotspot and falloff, in radians) are static values, or animated properties when the parameter is driven by the
// matching argument controller; any other controller, or a missing parameter, throws kx::ExtException before
// anything is attached. The node's static user properties add specular amount, softness and, for spot lights,
// the volume settings and the projector texture's argument. Host user-interface thread only.
#pragma once

#include "host/light.h"
#include "host/node.h"
#include "nodes/light_node.h"
#include "nodes/root_node.h"

// createLightNode, then attachLightNode.
void exportOmniLight(const model::Ref<model::RootNode>& root, model::Ref<model::Node> parent, INode* node,
                     GenLight* light, TimeValue t);
// createSpotLightNode, then attachLightNode.
void exportSpotLight(const model::Ref<model::RootNode>& root, model::Ref<model::Node> parent, INode* node,
                     GenLight* light, TimeValue t);

model::Ref<model::LightNode> createLightNode(INode* node, GenLight* light, TimeValue t);
model::Ref<model::LightNode> createSpotLightNode(INode* node, GenLight* light, TimeValue t);

// A transform node named after the host node (object offset at t, then the light's axis turn) as the last child
// of parent; it places the light, which joins the root's light list.
void attachLightNode(const model::Ref<model::RootNode>& root, const model::Ref<model::Node>& parent, INode* node,
                     const model::Ref<model::LightNode>& light, TimeValue t);
