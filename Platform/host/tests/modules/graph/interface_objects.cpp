// Minimal implementations of the plug-in interfaces that other modules read through their virtual tables: the
// host test reads them from this module to show both sides agree on one set of declarations.
#include "interface_objects.h"

#include <stdexcept>

#include "host/host_classes.h"

namespace {

// Two entries with arguments 3 and 5; the first holds a keyed host controller.
class TwoEntryKivrel : public IKivrel {
public:
    // Reference 0 is set through ReplaceReference, which stores the controller in entry_ through
    // SetReference.
    TwoEntryKivrel() {
        ReplaceReference(0, NewDefaultFloatController());
    }
    Class_ID ClassID() override { return KIVREL_FLOAT_CLASS_ID; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    // One reference, although GetControllerCount reports 2. Entry 1 has no controller, so
    // GetController(1) gives null.
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? entry_ : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            entry_ = static_cast<Control*>(t);
    }
    // GetValue always gives 0 and GetStaticValue 2.5, so the two paths give different results.
    void GetValue(TimeValue, void* value, Interval&, GetSetMethod) override { *static_cast<float*>(value) = 0; }
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}

    void GetStaticValue(void* value, GetSetMethod) override { *static_cast<float*>(value) = 2.5f; }
    void SetArgValue(int, TimeValue, void*) override {}
    void SetStaticMode(bool on) override { static_ = on; }
    bool IsStaticMode() override { return static_; }
    // Except for SetStaticMode, the setters do nothing. The appends return -1 and the other edits
    // return false.
    int GetControllerCount() override { return 2; }
    Control* GetController(int index) override { return index == 0 ? entry_ : nullptr; }
    int AppendController(Control*) override { return -1; }
    int AppendNewController() override { return -1; }
    bool RemoveController(int) override { return false; }
    // The active entry is fixed at 1, the entry without a controller.
    int GetActiveIndex() override { return 1; }
    void SetActiveIndex(int) override {}
    // Entry 0 is "Open" with argument 3, and entry 1 is "Event" with argument 5. Any other index
    // gives an empty name and -1.
    MSTR GetEntryName(int index) override { return index == 0 ? u"Open" : index == 1 ? u"Event" : u""; }
    int GetEntryArgument(int index) override { return index == 0 ? 3 : index == 1 ? 5 : -1; }
    bool SetEntryName(int, const MSTR&) override { return false; }
    bool SetEntryArgument(int, int) override { return false; }
    void ActivateByCurrentArgument() override {}
    bool RemoveByCurrentArgument() override { return false; }

private:
    Control* entry_ = nullptr;
    bool static_ = false;
};

// A material description with fixed values, whose setters all do nothing.
class FixedDesc : public IMaterialDesc {
public:
    const char* getName() const override { return "building"; }
    const char* getShaderName() const override { return "shader"; }
    std::uint8_t getDepthBias() const override { return 1; }
    void setDepthBias(std::uint8_t) override {}
    std::uint8_t getDecal() const override { return 4; }
    void setDecal(std::uint8_t) override {}
    // The default uniforms end with a CR LF line ending.
    const char* getDefaultUniforms() const override { return "a=1\r\n"; }
    void setUserUniforms(const char*) override {}
    const char* getUserUniforms() const override { return "user"; }
    const char* getUserDefines() const override { return ""; }
    std::size_t getTextureCount() const override { return 1; }
    // Only index 0 exists, matching getTextureCount, and any other index throws std::out_of_range.
    // The texture is written into out, and out is returned.
    TextureUniform& getTexture(std::uint32_t index, TextureUniform& out) const override {
        if (index >= 1)
            throw std::out_of_range("invalid vector subscript");
        out = TextureUniform{"diffuse", "wall.dds", 2, "u=1"};
        return out;
    }
    std::uint8_t getNormals() const override { return 1; }
    void setOpacityMode(std::uint32_t) override {}
    std::uint32_t getOpacityMode() const override { return 2; }
    void setShadowCaster(bool) override {}
    bool getShadowCaster() const override { return true; }
    void setOnlyShadowCaster(bool) override {}
    bool getOnlyShadowCaster() const override { return false; }
};

// Both getDesc and getEditableDesc return the same owned FixedDesc.
class FixedAttrib : public IMaterialAttrib {
public:
    Class_ID ClassID() override { return MATERIAL_ATTRIB_CLASS_ID; }
    const MCHAR* GetName() override { return u"Material"; }
    const IMaterialDesc* getDesc() const override { return &desc_; }
    // Only a node named exactly "model::RenderNode" and only mesh objects are allowed.
    bool isNodeAllowed(const char* name) override { return std::string(name) == "model::RenderNode"; }
    bool isObjectAllowed(int kind) override { return kind == MATERIAL_OBJECT_MESH; }
    IMaterialDesc* getEditableDesc() override { return &desc_; }

private:
    FixedDesc desc_;
};

}  // namespace

// Each call returns a newly allocated object, which the caller takes.
Control* make_two_entry_kivrel() { return new TwoEntryKivrel; }
CustAttrib* make_fixed_attrib() { return new FixedAttrib; }
