// Statistics of a finished model, as a tree of named text values: counts of hierarchy nodes, render nodes
// (by class and blending, with their faces), materials, shells, connectors, lights and arguments. The
// caller owns the returned tree; deleting an entry deletes its children.
#pragma once

#include <memory>
#include <string>

#include "nodes/root_node.h"

namespace model {

struct StatisticsEntry {
    StatisticsEntry() = default;
    StatisticsEntry(const StatisticsEntry&) = delete;
    StatisticsEntry& operator=(const StatisticsEntry&) = delete;
    ~StatisticsEntry();

    // Appends a new child behind the last one and returns it.
    StatisticsEntry* addChild(std::string childName, std::string childValue);

    StatisticsEntry* parent = nullptr;
    StatisticsEntry* firstChild = nullptr;
    StatisticsEntry* lastChild = nullptr;
    StatisticsEntry* nextSibling = nullptr;
    StatisticsEntry* previousSibling = nullptr;
    std::string name;
    std::string value;
};

// Render-node classes appear in order of first appearance. Collects the root's materials.
std::unique_ptr<StatisticsEntry> calcStatistics(RootNode* root);

}  // namespace model
