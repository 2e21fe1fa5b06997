// A plug-in module for the loader's tests; built twice, as "a" and "b" (SAMPLE_TAG). It notes every entry point
// in the host's call record, has two class descriptors behind three indices, and registers "SampleTag".
#include <string>

#include "host.h"
#include "host/testing/calls.h"

namespace {

const std::string tag = SAMPLE_TAG;
HINSTANCE moduleInstance = nullptr;

void note(const std::string& what) { hoststub::testing::note_call(tag + ": " + what); }

// Notes its destruction: module statics go when the module unloads.
struct Witness {
    ~Witness() { note("statics destroyed"); }
} witness;

class SampleObject : public ReferenceTarget {
public:
    explicit SampleObject(Class_ID cid) : cid_(cid) {}
    Class_ID ClassID() override { return cid_; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }

private:
    Class_ID cid_;
};

class SampleClassDesc : public ClassDesc2 {
public:
    SampleClassDesc(const MCHAR* name, Class_ID cid) : name_(name), cid_(cid) {}
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override { return new SampleObject(cid_); }
    const MCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
    Class_ID ClassID() override { return cid_; }
    const MCHAR* Category() override { return u"Samples"; }
    HINSTANCE HInstance() override { return moduleInstance; }

private:
    const MCHAR* name_;
    Class_ID cid_;
};

const ULONG tagWord = ULONG(tag[0]);
SampleClassDesc first(u"Sample First", Class_ID(0x51, tagWord));
SampleClassDesc second(u"Sample Second", Class_ID(0x52, tagWord));

Value* sample_tag_cf(Value** args, int count) {
    check_arg_count(u"SampleTag", 0, count);
    (void)args;
    return new String(tag == "a" ? u"a" : u"b");
}

Primitive sample_tag_pf(u"SampleTag", sample_tag_cf);

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    note("DllMain(" + std::to_string(reason) + ")");
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance = instance;
    return TRUE;
}

ULONG LibVersion() {
    note("LibVersion");
    return 0x12345678;
}

int LibNumberClasses() {
    note("LibNumberClasses");
    return 3;
}

ClassDesc* LibClassDesc(int i) {
    note("LibClassDesc(" + std::to_string(i) + ")");
    return i == 0 ? &first : i == 2 ? &second : nullptr;
}

const MCHAR* LibDescription() {
    note("LibDescription");
    return tag == "a" ? u"Sample a" : u"Sample b";
}

int LibInit() {
    note("LibInit");
    return TRUE;
}
