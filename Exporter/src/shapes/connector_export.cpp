#include "shapes/connector_export.h"

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/node_names.h"
#include "host/interface.h"
#include "kx/utf8.h"
#include "shapes/content_transform.h"

namespace {

constexpr int kConnectorNameLimit = 64;

}  // namespace

void exportConnector(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                     const NodeParams& params) {
    const std::string name = wide_to_utf8(node->GetName());
    if (!utils::isNotDummyName(name.c_str()) || params.noConnector)
        return;
    model::Ref<model::Connector> connector = model::ClassRegistry::instance().create<model::Connector>();
    connector->getProperties() = params.properties;
    if (name.size() >= kConnectorNameLimit) {
        logExportError("Node '%s' has tool long name for connector (%d vs. %d)! \tFile: %s:%d.", name.c_str(),
                       static_cast<int>(name.size()), kConnectorNameLimit, __FILE__, __LINE__);
        return;
    }
    connector->setName(name.c_str());
    connector->setControlNode(0, appendObjectOffsetNode(parent, node, GetCOREInterface()->GetTime(), false));
    context.root->connectors.push_back(connector);
}
