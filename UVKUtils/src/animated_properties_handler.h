// lu::AnimatedPropertiesHandler: argument and animated model properties from the type words "argument",
// "animation", "animation_vec2", "animation_vec3", "animation_vec4" and "anim", added by name to the property
// list given. Keys come out sorted by time and reduced: within 0.001 for the argument-bound animations, within
// 0.0001 for "anim".
#pragma once

#include "func_handler.h"
#include "property_list.h"

namespace lu {

class AnimatedPropertiesHandler : public FuncHandler {
public:
    explicit AnimatedPropertiesHandler(model::PropertyList& target) : target_(target) {}
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const ValueList& values) override;

private:
    model::PropertyList& target_;
};

}  // namespace lu
