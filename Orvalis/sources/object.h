// model::IObject: the root of every model node and property. Objects are made only by a model::ClassRegistry
// and held through model::Ref (kx::Ptr with model::IObjectDeleter); the last release takes the object off its
// registry's live list, then deletes it.
#pragma once

#include <cstddef>

#include "kx/ptr.h"
#include "kx/shared.h"
#include "object_heap.h"

namespace model {

class ClassRegistry;

class IObject : public kx::Shared {
public:
    IObject() = default;
    // A copy is a new object: fresh count; its registry sets the owner.
    IObject(const IObject&) noexcept : kx::Shared() {}
    IObject& operator=(const IObject&) noexcept { return *this; }

    // Kept apart from the arrays objects own, so that walks over a large tree stay within a compact region.
    // Deleting through IObject passes the dynamic type's size (the destructor is virtual).
    static void* operator new(std::size_t size) { return object_heap::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { object_heap::release(block, size); }

    // Not counted. Null when the registry is gone: release then skips it.
    ClassRegistry* owner = nullptr;
    // Where the object stands in its owner's live list, kept by the owner, so a release finds it without a search.
    std::size_t livePosition = 0;
};

struct IObjectDeleter {
    void operator()(IObject* object) const noexcept;
    template <class T>
    void operator()(T* object) const noexcept {
        (*this)(static_cast<IObject*>(object));
    }
};

template <class T>
using Ref = kx::Ptr<T, IObjectDeleter>;

}  // namespace model
