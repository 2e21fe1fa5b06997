// A plug-in module for the object graph's tests: a float controller made of host float sub-controllers whose count
// its own saved data gives (the host must restore references after Load), a custom attribute that saves a name, and
// the interface objects of interface_objects.cpp.
#include "host.h"
#include "host/host_classes.h"
#include "interface_objects.h"

namespace {

// Set by DllMain on process attach and returned by every descriptor's HInstance.
HINSTANCE moduleInstance = nullptr;

// The class IDs of the two classes defined here. countChunk and nameChunk tag their saved data.
const Class_ID sumClass(0x6a110001, 0x1);
const Class_ID noteClass(0x6a110002, 0x2);
constexpr USHORT countChunk = 0x10;
constexpr USHORT nameChunk = 0x20;

// Value: the sum of its parts; references 0 .. count-1.
class SumControl : public Control {
public:
    // A loading instance starts with no parts, so Load can size the list from the saved count. A
    // new instance gets one default float part.
    explicit SumControl(BOOL loading) {
        if (!loading)
            append(NewDefaultFloatController());
    }
    Class_ID ClassID() override { return sumClass; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    int NumRefs() override { return int(parts_.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? parts_[i] : nullptr; }
    // Its parts' values are summed as floats: a part of any other kind stays empty.
    void SetReference(int i, RefTargetHandle t) override {
        auto* part = dynamic_cast<Control*>(t);
        if (i >= 0 && i < NumRefs())
            parts_[i] = part && part->SuperClassID() == CTRL_FLOAT_CLASS_ID ? part : nullptr;
    }
    int NumSubs() override { return NumRefs(); }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    // Names run "Part A", "Part B" and so on from the index. An out-of-range index gives an empty
    // name.
    MSTR SubAnimName(int i, bool) override { return i >= 0 && i < NumRefs() ? u"Part " + MSTR(1, u'A' + i) : u""; }

    void append(Control* c) {
        // The slot is pushed first, so the new index is in range when ReplaceReference stores the
        // part through SetReference.
        parts_.push_back(nullptr);
        ReplaceReference(NumRefs() - 1, c);
    }

    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) override {
        // In relative mode the sum starts from the caller's value, otherwise from 0. Each non-null
        // part then adds its own value in relative mode.
        float sum = method == CTRL_RELATIVE ? *static_cast<float*>(value) : 0.0f;
        for (Control* c : parts_)
            if (c)
                c->GetValue(t, &sum, valid, CTRL_RELATIVE);
        *static_cast<float*>(value) = sum;
    }
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}

    // Only the part count is saved. The parts themselves are references, which the host restores
    // after Load.
    IOResult Save(ISave* isave) override {
        const std::int32_t count = NumRefs();
        ULONG written = 0;
        isave->BeginChunk(countChunk);
        isave->Write(&count, 4, &written);
        isave->EndChunk();
        return IO_OK;
    }
    IOResult Load(ILoad* iload) override {
        IOResult r;
        // Reads chunks until the data ends. A chunk with another ID is skipped by CloseChunk.
        while ((r = iload->OpenChunk()) == IO_OK) {
            if (iload->CurChunkID() == countChunk) {
                std::int32_t count = 0;
                ULONG read = 0;
                // A failed read or a count outside 0..64 fails the load, so a corrupt count cannot
                // size a huge list.
                if (iload->Read(&count, 4, &read) != IO_OK || count < 0 || count > 64)
                    return IO_ERROR;
                // All slots stay null until the host restores the references.
                parts_.assign(count, nullptr);
            }
            iload->CloseChunk();
        }
        // The loop ends on IO_END at a clean end of data. Any other result is an error.
        return r == IO_END ? IO_OK : IO_ERROR;
    }

private:
    std::vector<Control*> parts_;
};

// A custom attribute whose name starts as "Note" and is saved and read back.
class NoteAttrib : public CustAttrib {
public:
    Class_ID ClassID() override { return noteClass; }
    const MCHAR* GetName() override { return name_.c_str(); }
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(nameChunk);
        isave->WriteWString(name_.c_str());
        isave->EndChunk();
        return IO_OK;
    }
    IOResult Load(ILoad* iload) override {
        IOResult r;
        while ((r = iload->OpenChunk()) == IO_OK) {
            MCHAR* text = nullptr;
            // The name changes only when a name chunk reads successfully.
            if (iload->CurChunkID() == nameChunk && iload->ReadWStringChunk(&text) == IO_OK)
                name_ = text;
            iload->CloseChunk();
        }
        return r == IO_END ? IO_OK : IO_ERROR;
    }

private:
    MSTR name_ = u"Note";
};

// A descriptor whose super class is fixed by the template argument. Create passes the loading flag
// to the stored factory.
template <SClass_ID sid, class Make>
class Desc : public ClassDesc2 {
public:
    Desc(const MCHAR* name, Class_ID cid, Make make) : name_(name), cid_(cid), make_(make) {}
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading) override { return make_(loading); }
    const MCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid_; }
    const MCHAR* Category() override { return u""; }
    HINSTANCE HInstance() override { return moduleInstance; }

private:
    const MCHAR* name_;
    Class_ID cid_;
    Make make_;
};

// Deduces the lambda's type, so each descriptor can be declared with auto.
template <SClass_ID sid, class Make>
Desc<sid, Make> desc(const MCHAR* name, Class_ID cid, Make make) {
    return Desc<sid, Make>(name, cid, make);
}

auto sumDesc = desc<CTRL_FLOAT_CLASS_ID>(u"Sum Float", sumClass, [](BOOL loading) -> void* {
    return new SumControl(loading);
});
auto noteDesc = desc<CUST_ATTRIB_CLASS_ID>(u"Note", noteClass, [](BOOL) -> void* { return new NoteAttrib; });
// These two factories come from interface_objects.cpp.
auto kivrelDesc = desc<CTRL_FLOAT_CLASS_ID>(u"Two Entries", KIVREL_FLOAT_CLASS_ID,
                                            [](BOOL) -> void* { return make_two_entry_kivrel(); });
auto attribDesc = desc<CUST_ATTRIB_CLASS_ID>(u"Material", MATERIAL_ATTRIB_CLASS_ID,
                                             [](BOOL) -> void* { return make_fixed_attrib(); });
// The position in this array is the index LibClassDesc serves.
ClassDesc* const descriptors[] = {&sumDesc, &noteDesc, &kivrelDesc, &attribDesc};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance = instance;
    return TRUE;
}

const MCHAR* LibDescription() { return u"Graph test objects"; }
ULONG LibVersion() { return 1; }
// Must match the length of descriptors.
int LibNumberClasses() { return 4; }
ClassDesc* LibClassDesc(int i) { return i >= 0 && i < 4 ? descriptors[i] : nullptr; }
