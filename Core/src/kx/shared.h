// Intrusive reference counts. kx::SharedLite has no virtual functions; kx::Shared adds a virtual destructor.
// A new object has count 0; each kx::Ptr that holds it accounts for one. Counts change only atomically.
#pragma once

#include <atomic>
#include <cstdint>

namespace kx {

class SharedLite {
public:
    SharedLite() = default;
    // A copy is a new object: it starts unreferenced.
    SharedLite(const SharedLite&) noexcept {}
    SharedLite& operator=(const SharedLite&) noexcept { return *this; }

    std::uint32_t ref_count() const noexcept { return count_.load(std::memory_order_relaxed); }
    void add_ref() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    // Returns the count before the decrement: 1 means the caller released the last reference.
    std::uint32_t release_ref() const noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel); }

private:
    mutable std::atomic<std::uint32_t> count_{0};
};

class Shared : public SharedLite {
public:
    virtual ~Shared() = default;
};

}  // namespace kx
