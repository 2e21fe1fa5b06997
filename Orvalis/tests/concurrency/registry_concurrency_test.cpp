/*
 * Creates, clones and drops billboard nodes and float properties from four threads at once through
 * the shared ClassRegistry. Every Ref dies at the end of its loop iteration, so after the joins
 * the live-object list must be back to the size sampled before the threads started.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "class_registry.h"
#include "nodes/transform_node.h"
#include "properties.h"

namespace {

TEST(ClassRegistryConcurrency, CreateCloneAndReleaseFromManyThreads) {
    model::ClassRegistry& registry = model::ClassRegistry::instance();
    const size_t before = registry.liveObjects().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&registry] {
            for (int i = 0; i < 500; ++i) {
                // Billboards create a property inside their constructor, under the registry's lock.
                model::Ref<model::BillboardNode> node = registry.create<model::BillboardNode>();
                model::Ref<model::INode> copy = node->clone();
                model::Ref<model::FloatProperty> property = registry.create<model::FloatProperty>("a", 1.0f);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(registry.liveObjects().size(), before);
}

}  // namespace
