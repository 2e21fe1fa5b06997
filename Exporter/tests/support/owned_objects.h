// Host objects a test makes and keeps until it ends (scene nodes only point at their objects).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "host/animatable.h"

class OwnedObjects {
public:
    template <class T, class... Args>
    T* make(Args&&... args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }

private:
    std::vector<std::unique_ptr<Animatable>> objects_;
};
