// model::ClassRegistry: makes every model object by its registered class name and keeps the list of the
// objects it made that are still alive. One process-wide instance (instance()), built on first use.
// Every operation takes one re-entrant lock, so constructors may create further objects through the registry
// and releases may come from any thread. An unknown name (case-sensitive) gives an empty pointer, silently.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "kx/containers.h"
#include "kx/critical_section.h"
#include "object.h"

namespace model {

// Factory of one class: a default object or a copy, count 0.
class IregClass {
public:
    virtual ~IregClass() = default;
    virtual IObject* create() const = 0;
    // The source is taken to be of the factory's class.
    virtual IObject* clone(const IObject& source) const = 0;
};

template <class T>
class regClass final : public IregClass {
    static_assert(alignof(T) <= object_heap::kAlignment, "the object heap's blocks are 16-byte aligned");

public:
    IObject* create() const override { return new T(); }
    IObject* clone(const IObject& source) const override { return new T(static_cast<const T&>(source)); }
};

struct ClassRegistration {
    const char* name;
    std::unique_ptr<IregClass> (*makeFactory)();
};

template <class T>
std::unique_ptr<IregClass> makeFactory() {
    return std::make_unique<regClass<T>>();
}

// The registration table, in registration order (class_table.cpp).
std::pair<const ClassRegistration*, std::size_t> registrationTable();

class ClassRegistry {
public:
    static ClassRegistry& instance();

    ClassRegistry();
    // Objects still alive lose their owner, so a late release never reaches the destroyed registry.
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    Ref<IObject> create(const char* className);
    // A copy of source made by the factory of className, which must be the source's own registered name.
    Ref<IObject> clone(const IObject& source, const char* className);

    // Typed creation: T::kClassName, then the arguments are applied by initCreated(T&, args...).
    template <class T, class... Args>
    Ref<T> create(Args&&... args);

    // Called by IObjectDeleter only.
    void unregisterObject(IObject* object);

    // A snapshot of the live-object list (its order carries no meaning).
    kx::vector<IObject*> liveObjects() const;

private:
    const IregClass* find(const char* className) const;
    Ref<IObject> adopt(IObject* object);

    kx::unordered_map<std::string_view, std::unique_ptr<IregClass>> classes_;
    mutable kx::CriticalSection lock_;
    // Each object knows its place here (IObject::livePosition), so releasing one of many objects stays cheap.
    kx::vector<IObject*> liveObjects_;
};

template <class T, class... Args>
Ref<T> ClassRegistry::create(Args&&... args) {
    Ref<IObject> object = create(T::kClassName);
    if (!object)
        return {};
    // The name fixes the class.
    Ref<T> typed(static_cast<T*>(object.get()));
    if constexpr (sizeof...(Args) > 0)
        initCreated(*typed, std::forward<Args>(args)...);
    return typed;
}

}  // namespace model
