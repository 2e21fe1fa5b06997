#include "host/mtl.h"

Mtl* Mtl::GetSubMtl(int i) const { return i >= 0 && i < NumSubMtls() ? subs_[i] : nullptr; }

void Mtl::SetSubMtl(int i, Mtl* m) {
    if (i < 0)
        return;
    if (i >= NumSubMtls())
        subs_.resize(i + 1, nullptr);
    subs_[i] = m;
}
