// Holds a reference on each controller and plug-in object while a scene is read. When reading ends the holder
// lets go: what nothing else references then is deleted, so neither an unused entry nor a failed read leaves an
// object alive.
#pragma once

#include <vector>

#include "host/reference.h"

namespace uvkhost {

class ReferenceHolder : public ReferenceMaker {
public:
    ReferenceHolder() = default;
    ~ReferenceHolder() override { DeleteAllRefs(); }

    void hold(ReferenceTarget* target) {
        targets_.push_back(nullptr);
        ReplaceReference(NumRefs() - 1, target);
    }

    int NumRefs() override { return int(targets_.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? targets_[i] : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i >= 0 && i < NumRefs())
            targets_[i] = target;
    }

private:
    std::vector<ReferenceTarget*> targets_;
};

}  // namespace uvkhost
