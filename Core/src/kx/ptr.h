// kx::Ptr: intrusive smart pointer over kx::SharedLite counts with a deleter policy.
// Copies add a reference; reset/assignment exchange the held pointer atomically, then release the old one,
// calling Deleter when that was the last reference. Types with their own add_ref()/release() (byte buffers)
// are counted through those instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "kx/shared.h"

namespace kx {

struct DefaultDeleter {
    template <class T>
    void operator()(T* object) const noexcept {
        delete object;
    }
};

namespace detail {

template <class T>
concept SelfCounted = requires(T* t) {
    t->add_ref();
    t->release();
};

template <class T, class Deleter>
void add_ref(T* object) noexcept {
    if constexpr (SelfCounted<T>)
        object->add_ref();
    else
        object->SharedLite::add_ref();
}

template <class T, class Deleter>
void release(T* object) noexcept {
    if constexpr (SelfCounted<T>) {
        object->release();
    } else if (object->release_ref() == 1) {
        Deleter{}(object);
    }
}

}  // namespace detail

template <class T, class Deleter = DefaultDeleter>
class Ptr {
public:
    using element_type = T;

    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    Ptr(T* object) noexcept : object_(object) {
        if (object)
            detail::add_ref<T, Deleter>(object);
    }
    Ptr(const Ptr& other) noexcept : Ptr(other.get()) {}
    Ptr(Ptr&& other) noexcept : object_(other.object_.exchange(nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ptr(const Ptr<U, Deleter>& other) noexcept : Ptr(static_cast<T*>(other.get())) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ptr(Ptr<U, Deleter>&& other) noexcept : object_(static_cast<T*>(other.detach())) {}
    ~Ptr() { reset(); }

    Ptr& operator=(const Ptr& other) noexcept {
        reset(other.get());
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other)
            replace(other.object_.exchange(nullptr));
        return *this;
    }
    Ptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset(T* object = nullptr) noexcept {
        if (object)
            detail::add_ref<T, Deleter>(object);
        replace(object);
    }

    // Gives up the reference without releasing it.
    T* detach() noexcept { return object_.exchange(nullptr); }

    T* get() const noexcept { return object_.load(std::memory_order_acquire); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ptr& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

private:
    // Takes over a reference that the caller already holds for `object`.
    void replace(T* object) noexcept {
        if (T* old = object_.exchange(object))
            detail::release<T, Deleter>(old);
    }

    std::atomic<T*> object_{nullptr};
};

// Casts keep the deleter policy; the result holds its own reference.
template <class To, class From, class Deleter>
Ptr<To, Deleter> static_ptr_cast(const Ptr<From, Deleter>& from) noexcept {
    return Ptr<To, Deleter>(static_cast<To*>(from.get()));
}

template <class To, class From, class Deleter>
Ptr<To, Deleter> dynamic_ptr_cast(const Ptr<From, Deleter>& from) noexcept {
    return Ptr<To, Deleter>(dynamic_cast<To*>(from.get()));
}

}  // namespace kx
