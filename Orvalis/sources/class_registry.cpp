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
    livePositions_.clear();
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
    try {
        livePositions_.emplace(object, liveObjects_.size() - 1);
    } catch (...) {
        liveObjects_.pop_back();
        delete object;
        throw;
    }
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
    const auto found = livePositions_.find(object);
    if (found == livePositions_.end())
        return;
    const std::size_t position = found->second;
    IObject* last = liveObjects_.back();
    liveObjects_[position] = last;
    livePositions_[last] = position;
    liveObjects_.pop_back();
    livePositions_.erase(object);
}

kx::vector<IObject*> ClassRegistry::liveObjects() const {
    std::lock_guard guard(lock_);
    return liveObjects_;
}

}  // namespace model
