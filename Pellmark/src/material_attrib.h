// MaterialAttrib: the custom attribute that Pellmark puts on host materials. It holds one material description,
// chosen from the material library by name and then adjusted, plus the artist's own uniforms. The host creates
// (through MaterialAttribClassDesc), saves, loads, clones and deletes it; readers in other modules see it through
// IMaterialAttrib. Host user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "material_desc.h"
#include "material_dlg.h"
#include "pellmark/IMaterialAttrib.h"

class MaterialAttrib : public IMaterialAttrib {
public:
    // The attribute's description: a library description that also keeps the user uniforms and the opacity mode.
    class MaterialDescExt : public MaterialDesc {
    public:
        void setUserUniforms(const char* text) override { userUniforms = text ? text : ""; }
        const char* getUserUniforms() const override { return userUniforms.c_str(); }
        void setOpacityMode(std::uint32_t mode) override { opacityMode = mode; }

        std::string userUniforms;
    };

    // Chunk ids of the saved data.
    enum : USHORT {
        CHUNK_VERSION = 0x1000,
        CHUNK_NAME = 0x1010,
        CHUNK_USER_UNIFORMS = 0x1020,
        CHUNK_V3_TEXT = 0x1030,
        CHUNK_V3_PARAMS = 0x1040,
        CHUNK_OPACITY = 0x1050,
        CHUNK_DEPTH_BIAS = 0x1060,
        CHUNK_SHADOW = 0x1070,
        CHUNK_DECAL = 0x1080,
    };
    static constexpr std::int32_t SAVE_VERSION = 5;

    MaterialAttrib();
    ~MaterialAttrib() override;

    Class_ID ClassID() override { return MATERIAL_ATTRIB_CLASS_ID; }
    SClass_ID SuperClassID() override { return CUST_ATTRIB_CLASS_ID; }
    void GetClassName(MSTR& name) override;
    const MCHAR* GetName() override { return u"Material"; }
    // Shows the rollout in the material editor; the attribute keeps owning it.
    ParamDlg* CreateParamDlg(HWND materialEditor, IMtlParams* params) override;

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    // A name the library lacks (or a library that failed) leaves the description as it was but keeps the name,
    // so the next save writes it back.
    IOResult Load(ILoad* iload) override;
    SvGraphNodeReference SvTraverseAnimGraph(IGraphObjectManager* gom, Animatable* owner, int id,
                                             DWORD flags) override;

    const IMaterialDesc* getDesc() const override { return &desc; }
    bool isNodeAllowed(const char* nodeClassName) override { return desc.isNodeAllowed(nodeClassName); }
    bool isObjectAllowed(int objectKind) override { return desc.isObjectAllowed(objectKind); }
    IMaterialDesc* getEditableDesc() override { return &desc; }

    MaterialDescExt desc;

private:
    std::unique_ptr<MaterialDlg> rollout_;  // made with the attribute, lives as long as it
    RefTargetHandle paramBlock_ = nullptr;  // the descriptor's automatic parameter-block slot; stays empty
};
