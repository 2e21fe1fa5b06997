/*
 * Drives one SyncTaskQueue from six producer threads and one consumer thread. It then checks that
 * all 9000 tasks ran once and that each producer's tasks ran in push order. The tasks update plain
 * ints, which the test reads only after joining the consumer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kx/tasks/sync_task_queue.h"

TEST(SyncQueueConcurrency, KeepsEachProducersOrderAndRunsEveryTaskOnce) {
    constexpr int kProducers = 6;
    constexpr int kPerProducer = 1500;
    kx::SyncTaskQueue queue;
    std::vector<int> last(kProducers, -1);
    int out_of_order = 0;
    int runs = 0;
    std::atomic<int> producers_done{0};
    std::thread consumer([&] {
        // The consumer stops only when every producer has finished and the queue is empty. A task
        // pushed just before the last increment is therefore still processed.
        while (producers_done < kProducers || !queue.empty())
            queue.process(0.001);
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                queue.push(
                    [&, p, i] {
                        // last[p] starts at -1 and holds the index of producer p's previous task.
                        // Task i expects to find i - 1 there.
                        if (last[p] != i - 1)
                            ++out_of_order;
                        last[p] = i;
                        ++runs;
                    },
                    nullptr, "p");
            ++producers_done;
        });
    for (auto& producer : producers)
        producer.join();
    consumer.join();
    EXPECT_EQ(runs, kProducers * kPerProducer);
    EXPECT_EQ(out_of_order, 0);
}
