// Helpers as connectors: named points of the model placed by an unnamed transform node holding the helper's
// object offset at the host's current time, carrying the node's user properties.
#pragma once

#include "scene/node_params.h"
#include "shapes/shape_export_context.h"

// Nothing for a dummy name (any case) or a node marked NO_CONNECTOR; a name of 64 bytes or more is reported
// and makes no connector.
void exportConnector(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                     const NodeParams& params);
