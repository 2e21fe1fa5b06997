#include "shapes/content_transform.h"

#include "class_registry.h"
#include "helpers/matrices.h"
#include "kx/utf8.h"
#include "nodes/transform_node.h"

model::Ref<model::Node> appendObjectOffsetNode(const model::Ref<model::Node>& parent, INode* node, TimeValue t,
                                               bool named) {
    model::Ref<model::TransformNode> transform =
        model::ClassRegistry::instance().create<model::TransformNode>(utils::getObjectOffsetMatrix(node, t));
    if (named)
        transform->setName(wide_to_utf8(node->GetName()).c_str());
    parent->insert(transform, {});
    return transform;
}
