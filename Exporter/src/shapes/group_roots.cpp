#include "shapes/group_roots.h"

#include <algorithm>
#include <cmath>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "kx/utf8.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "settings/user_settings.h"

namespace {

template <class Item>
struct Level {
    INode* child;
    Item item;
};

// The listed children, in child order; `read` turns a child's property into its item.
template <class Property, class Item, class Read>
kx::vector<Level<Item>> collectLevels(INode* node, const model::PropertyList& properties, Read read) {
    kx::vector<Level<Item>> levels;
    const bool exportHidden = UserSettings::instance().getExportHiddenObjects();
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        INode* child = node->GetChildNode(i);
        if (child->IsHidden() && !exportHidden)
            continue;
        if (auto property = model::getProperty<Property>(properties, wide_to_utf8(child->GetName())))
            levels.push_back({child, read(property->value)});
    }
    return levels;
}

int countChildren(const model::Node& node) { return static_cast<int>(node.children().size()); }

// Reports what keeps the levels from making a group; true when they can.
template <class Level>
bool checkLevels(INode* node, const std::string& name, const kx::vector<Level>& levels, const char* unlisted,
                 const char* childless) {
    if (static_cast<int>(levels.size()) != node->NumberOfChildren()) {
        logExportError(unlisted, name.c_str(), static_cast<int>(levels.size()), node->NumberOfChildren(), __FILE__,
                       __LINE__);
        return false;
    }
    if (node->NumberOfChildren() == 0) {
        logExportError(childless, name.c_str(), __FILE__, __LINE__);
        return false;
    }
    return true;
}

// A group given up: its counted links would otherwise keep its subtree alive for ever.
void releaseGroup(const model::Ref<model::Node>& group) {
    kx::vector<model::Ref<model::Node>> tree;
    model::RootNode::collectTree(group, tree);
    for (const model::Ref<model::Node>& node : tree)
        node->reset_links();
}

template <class Level>
bool exportLevels(ShapeExportContext& context, const model::Ref<model::Node>& group, const std::string& name,
                  const kx::vector<Level>& levels, const float skinBox[6], const char* failed) {
    for (const Level& level : levels)
        context.exportNode(group, level.child, skinBox);
    if (countChildren(*group) == static_cast<int>(levels.size()))
        return true;
    logExportError(failed, name.c_str(), __FILE__, __LINE__);
    return false;
}

}  // namespace

std::uint32_t numberItemArgument(float value) {
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return model::kNoArgument;
    return static_cast<std::uint32_t>(value);
}

model::Ref<model::Node> exportLodRoot(ShapeExportContext& context, const model::Ref<model::Node>& parent,
                                      INode* node, const model::PropertyList& properties, const float skinBox[6]) {
    const std::string name = wide_to_utf8(node->GetName());
    auto levels = collectLevels<model::Vec2fProperty, model::LodNode::Range>(
        node, properties, [](const osg::Vec2f& v) {
            return model::LodNode::Range{double(v.x()) * double(v.x()), double(v.y()) * double(v.y())};
        });
    if (!checkLevels(node, name, levels,
                     "All nodes connected to lod root '%s' must be listed in it (%d vs. %d)! \tFile: %s:%d.",
                     "You can't set lod root without children. In node: %s.\tFile: %s:%d."))
        return {};
    std::stable_sort(levels.begin(), levels.end(),
                     [](const auto& a, const auto& b) { return a.item.nearSquared < b.item.nearSquared; });
    model::Ref<model::LodNode> lod = model::ClassRegistry::instance().create<model::LodNode>();
    parent->insert(lod, {});
    if (!exportLevels(context, lod, name, levels, skinBox,
                      "Some nodes connected to lod root can't be loaded. In node: %s.\tFile: %s:%d.")) {
        parent->remove(lod);
        releaseGroup(lod);
        return {};
    }
    for (const auto& level : levels)
        lod->getRanges().push_back(level.item);
    return lod;
}

model::Ref<model::Node> exportNumberRoot(ShapeExportContext& context, const model::Ref<model::Node>& parent,
                                         INode* node, const model::PropertyList& properties,
                                         const float skinBox[6]) {
    const std::string name = wide_to_utf8(node->GetName());
    auto levels = collectLevels<model::Vec4fProperty, model::NumberDigit>(
        node, properties, [](const osg::Vec4f& v) {
            return model::NumberDigit{numberItemArgument(v.x()), v.y(), numberItemArgument(v.z()), v.w()};
        });
    if (!checkLevels(node, name, levels,
                     "All nodes connected to number root '%s' must be listed in it (%d vs. %d)! \tFile: %s:%d.",
                     "You can't set number root without children. In node: %s.\tFile: %s:%d."))
        return {};
    model::Ref<model::TmpNumberRoot> number = model::ClassRegistry::instance().create<model::TmpNumberRoot>();
    if (!exportLevels(context, number, name, levels, skinBox,
                      "Some nodes connected to number root can't be loaded. In node: %s.\tFile: %s:%d.")) {
        releaseGroup(number);
        return {};
    }
    for (const auto& level : levels)
        number->getDigits().push_back(level.item);
    parent->insert(number, {});
    return number;
}
