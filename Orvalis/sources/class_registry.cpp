#include "class_registry.h"

#include <cstring>
#include <mutex>

namespace model {

void IObjectDeleter::operator()(IObject* object) const noexcept {
    if (object->owner)
        object->owner->unregisterObject(object);
    delete object;
}

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

ClassRegistry::ClassRegistry() {
    std::lock_guard guard(lock_);
    const auto [table, count] = registrationTable();
    for (std::size_t i = 0; i < count; ++i)
        classes_[std::string_view(table[i].name)] = table[i].makeFactory();
}

ClassRegistry::~ClassRegistry() {
    std::lock_guard guard(lock_);
    for (IObject* object : liveObjects_)
        object->owner = nullptr;
    liveObjects_.clear();
}

const IregClass* ClassRegistry::find(const char* className) const {
    if (!className)
        return nullptr;
    const auto it = classes_.find(std::string_view(className, std::strlen(className)));
    return it == classes_.end() ? nullptr : it->second.get();
}

Ref<IObject> ClassRegistry::adopt(IObject* object) {
    object->owner = this;
    try {
        liveObjects_.push_back(object);
    } catch (...) {
        delete object;
        throw;
    }
    object->livePosition = liveObjects_.size() - 1;
    return Ref<IObject>(object);
}

Ref<IObject> ClassRegistry::create(const char* className) {
    std::lock_guard guard(lock_);
    const IregClass* factory = find(className);
    if (!factory)
        return {};
    return adopt(factory->create());
}

Ref<IObject> ClassRegistry::clone(const IObject& source, const char* className) {
    std::lock_guard guard(lock_);
    const IregClass* factory = find(className);
    if (!factory)
        return {};
    return adopt(factory->clone(source));
}

void ClassRegistry::unregisterObject(IObject* object) {
    std::lock_guard guard(lock_);
    const std::size_t position = object->livePosition;
    if (position >= liveObjects_.size() || liveObjects_[position] != object)
        return;
    IObject* last = liveObjects_.back();
    liveObjects_[position] = last;
    last->livePosition = position;
    liveObjects_.pop_back();
}

kx::vector<IObject*> ClassRegistry::liveObjects() const {
    std::lock_guard guard(lock_);
    return liveObjects_;
}

}  // namespace model
