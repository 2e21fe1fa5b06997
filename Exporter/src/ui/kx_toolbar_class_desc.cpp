#include "ui/kx_toolbar_class_desc.h"

#include "plugin/module_values.h"
#include "ui/kx_toolbar.h"

namespace {

QKXToolbar* theToolbar = nullptr;

// Forgets the single toolbar when the host deletes it, so that no later Create hands out a deleted object.
class SingleToolbar : public QKXToolbar {
public:
    ~SingleToolbar() override { theToolbar = nullptr; }
};

}  // namespace

void* KXToolbarClassDesc::Create(BOOL) {
    if (!theToolbar)
        theToolbar = new SingleToolbar;
    return static_cast<GUP*>(theToolbar);
}

HINSTANCE KXToolbarClassDesc::HInstance() { return hInstance; }

ClassDesc* getKXToolbarClassDesc() {
    static KXToolbarClassDesc desc;
    return &desc;
}
