/*
 * Implements pooled group barriers: each is built in a slot of one fixed pool, and the deleter of
 * its last handle waits for the pending count to reach zero before destroying it and returning the
 * slot. add and done raise and lower the count under the lock; the done that reaches zero wakes
 * every waiter.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "kx/object_pool.h"

namespace kx {
namespace {

constexpr std::size_t max_name = 62;

constinit ObjectPool barrier_pool("SharedGroupBarrier", sizeof(SharedGroupBarrier), 2048);

}  // namespace

ObjectPool& SharedGroupBarrier::pool() noexcept {
    return barrier_pool;
}

SharedGroupBarrier::SharedGroupBarrier(const char* name) {
    std::size_t length = name ? std::strlen(name) : 0;
    // Names longer than 62 bytes keep their last 62; a 70-byte name, for instance, is copied from
    // byte 8. A null name is stored as empty.
    const char* kept = length > max_name ? name + (length - max_name) : name;
    name_length_ = static_cast<std::uint8_t>(length > max_name ? max_name : length);
    if (name_length_)
        std::memcpy(name_, kept, name_length_);
    name_[name_length_] = '\0';
}

SharedGroupBarrier::Handle SharedGroupBarrier::create(const char* name) {
    void* slot = barrier_pool.acquire();
    // An exhausted pool yields an empty handle instead of throwing.
    if (!slot)
        return {};
    return Handle(new (slot) SharedGroupBarrier(name));
}

void SharedGroupBarrier::add() {
    std::lock_guard lock(lock_);
    ++pending_;
}

void SharedGroupBarrier::done() {
    std::lock_guard lock(lock_);
    // Notified under the lock: once it is left, the last handle's deleter may destroy the condition.
    if (--pending_ == 0)
        condition_.notify_all();
}

void SharedGroupBarrier::wait() {
    std::unique_lock lock(lock_);
    condition_.wait(lock, [this] { return pending_ == 0; });
}

bool SharedGroupBarrier::wait_until(Clock::time_point deadline) {
    std::unique_lock lock(lock_);
    return condition_.wait_until(lock, deadline, [this] { return pending_ == 0; });
}

std::uint32_t SharedGroupBarrier::pending() {
    std::lock_guard lock(lock_);
    return pending_;
}

void SharedGroupBarrier::Deleter::operator()(SharedGroupBarrier* barrier) const noexcept {
    barrier->wait();
    barrier->~SharedGroupBarrier();
    barrier_pool.release(barrier);
}

}  // namespace kx
