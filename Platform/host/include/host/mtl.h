// Materials. The stand-in's materials are plain records of a class id, a name and sub-material slots; the scene
// owns them (hoststub::Scene), and a slot only points at another material of the scene.
#pragma once

#include <vector>

#include "host/reference.h"

class HOSTSTUB_API MtlBase : public ReferenceTarget {
public:
    const MSTR& GetName() const { return name_; }
    void SetName(const MSTR& name) { name_ = name; }

private:
    MSTR name_;
};

class HOSTSTUB_API Mtl : public MtlBase {
public:
    explicit Mtl(Class_ID cid = STANDARD_MTL_CLASS_ID) : classID_(cid) {}

    Class_ID ClassID() override { return classID_; }

    int NumSubMtls() const { return int(subs_.size()); }
    // Null for an empty slot or an index out of range.
    Mtl* GetSubMtl(int i) const;
    // Grows the slot list when i is beyond its end.
    void SetSubMtl(int i, Mtl* m);

private:
    Class_ID classID_;
    std::vector<Mtl*> subs_;
};
