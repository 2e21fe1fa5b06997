/*
 * Saves and loads a material attribute's description as host file chunks, and shows its editor
 * rollout. Save writes the version, name, user uniforms, opacity, depth bias, shadow and decal,
 * one chunk each in that order. Load walks whatever chunks are present by id, so order matters
 * only for the version 3 chunks, which are read only after a version chunk has set version to 3.
 * The helpers turn a short read or write into IO_ERROR and store text as wide strings converted
 * from UTF-8.
 */
#include "material_attrib.h"

#include "kx/utf8.h"
#include "material_attrib_ops.h"
#include "materials_list.h"
#include "pellmark_resources.h"
#include "resource_ids.h"

namespace {

IOResult writeBytes(ISave* isave, USHORT id, const void* bytes, ULONG size) {
    // EndChunk runs even when Write fails, so the chunk is still closed; success needs both calls
    // to succeed and every byte to be written.
    ULONG written = 0;
    isave->BeginChunk(id);
    const IOResult result = isave->Write(bytes, size, &written);
    return isave->EndChunk() == IO_OK && result == IO_OK && written == size ? IO_OK : IO_ERROR;
}

IOResult writeText(ISave* isave, USHORT id, const std::string& text) {
    isave->BeginChunk(id);
    const IOResult result = isave->WriteWString(utf8_to_wide(text.c_str()).c_str());
    return isave->EndChunk() == IO_OK && result == IO_OK ? IO_OK : IO_ERROR;
}

IOResult readBytes(ILoad* iload, void* bytes, ULONG size) {
    ULONG read = 0;
    const IOResult result = iload->Read(bytes, size, &read);
    return result == IO_OK && read == size ? IO_OK : IO_ERROR;
}

IOResult readText(ILoad* iload, std::string& text) {
    // On failure text keeps its old value.
    MCHAR* wide = nullptr;
    const IOResult result = iload->ReadWStringChunk(&wide);
    if (result == IO_OK)
        text = wide_to_utf8(wide);
    return result;
}

}  // namespace

// The rollout is made once, with a pointer back to this attribute.
MaterialAttrib::MaterialAttrib() : rollout_(std::make_unique<MaterialDlg>(this)) {}

MaterialAttrib::~MaterialAttrib() = default;

ParamDlg* MaterialAttrib::CreateParamDlg(HWND materialEditor, IMtlParams* params) {
    // Every call shows and returns the same rollout, which the attribute's unique_ptr keeps
    // holding.
    rollout_->show(materialEditor, params);
    return rollout_.get();
}

void MaterialAttrib::GetClassName(MSTR& name) {
    const MCHAR* text = loadPellmarkString(IDS_ATTRIB_ROLLOUT_TITLE);
    name = text ? text : u"";
}

// Only reference 0, the parameter block, exists; other indices give null here and are ignored by
// SetReference.
RefTargetHandle MaterialAttrib::GetReference(int i) { return i == 0 ? paramBlock_ : nullptr; }

void MaterialAttrib::SetReference(int i, RefTargetHandle target) {
    if (i == 0)
        paramBlock_ = target;
}

RefTargetHandle MaterialAttrib::Clone(RemapDir& remap) {
    auto* copy = new MaterialAttrib;
    // desc is copied separately after BaseClone.
    BaseClone(this, copy, remap);
    copy->desc = desc;
    return copy;
}

SvGraphNodeReference MaterialAttrib::SvTraverseAnimGraph(IGraphObjectManager* gom, Animatable* owner, int id,
                                                         DWORD flags) {
    return SvStdTraverseAnimGraph(gom, owner, id, flags);
}

IOResult MaterialAttrib::Save(ISave* isave) {
    const std::int32_t version = SAVE_VERSION;
    // For example, mode 257 is saved as 1.
    const std::uint8_t opacity = static_cast<std::uint8_t>(desc.opacityMode);  // higher modes lose their high bits
    // The middle byte is always 0, and Load reads back only bytes 0 and 2.
    const std::uint8_t shadow[3] = {desc.shadowCaster, 0, desc.onlyShadowCaster};
    // The braced list makes every write in order, so all chunks are attempted even after a
    // failure; the loop then returns the first failure.
    const IOResult results[] = {
        writeBytes(isave, CHUNK_VERSION, &version, sizeof version),
        writeText(isave, CHUNK_NAME, mapLegacyMaterialName(desc.name)),
        writeText(isave, CHUNK_USER_UNIFORMS, desc.userUniforms),
        writeBytes(isave, CHUNK_OPACITY, &opacity, 1),
        writeBytes(isave, CHUNK_DEPTH_BIAS, &desc.depthBias, 1),
        writeBytes(isave, CHUNK_SHADOW, shadow, sizeof shadow),
        writeBytes(isave, CHUNK_DECAL, &desc.decal, 1),
    };
    for (IOResult result : results)
        if (result != IO_OK)
            return result;
    return IO_OK;
}

IOResult MaterialAttrib::Load(ILoad* iload) {
    // With no first chunk, loading succeeds and desc is left as it was.
    if (iload->OpenChunk() != IO_OK)
        return IO_OK;
    std::int32_t version = 0;
    do {
        IOResult result = IO_OK;
        // 27 bytes is the largest read, the version 3 parameter block.
        std::uint8_t bytes[27] = {};
        switch (iload->CurChunkID()) {
        case CHUNK_VERSION:
            result = readBytes(iload, &version, sizeof version);
            break;
        case CHUNK_NAME: {
            std::string name;
            result = readText(iload, name);
            if (result == IO_OK) {
                name = mapLegacyMaterialName(name);
                // The mapped name is first offered to setMaterialByName, and only when that
                // returns false is it stored directly in desc.name.
                if (!setMaterialByName(this, name))
                    desc.name = name;
            }
            break;
        }
        case CHUNK_USER_UNIFORMS: {
            std::string text;
            result = readText(iload, text);
            if (result == IO_OK)
                desc.setUserUniforms(text.c_str());
            break;
        }
        case CHUNK_V3_TEXT:
            // Unless an earlier version chunk said 3, this chunk, like an unknown id, is closed
            // without being read.
            if (version == 3) {
                std::string ignored;
                result = readText(iload, ignored);
            }
            break;
        case CHUNK_V3_PARAMS:
            // 1 byte, five times (1 byte, 4 bytes), 1 byte, all without effect.
            if (version == 3)
                result = readBytes(iload, bytes, 27);
            break;
        case CHUNK_OPACITY:
            result = readBytes(iload, bytes, 1);
            if (result == IO_OK)
                desc.opacityMode = bytes[0];
            break;
        case CHUNK_DEPTH_BIAS:
            result = readBytes(iload, bytes, 1);
            if (result == IO_OK)
                desc.depthBias = bytes[0] != 0;
            break;
        case CHUNK_SHADOW:
            result = readBytes(iload, bytes, 3);
            if (result == IO_OK) {
                desc.shadowCaster = bytes[0] != 0;
                desc.onlyShadowCaster = bytes[2] != 0;
            }
            break;
        case CHUNK_DECAL:
            result = readBytes(iload, bytes, 1);
            if (result == IO_OK)
                desc.decal = bytes[0];
            break;
        default:
            break;
        }
        // A failed read returns at once, without closing the open chunk.
        if (result != IO_OK)
            return result;
        iload->CloseChunk();
    } while (iload->OpenChunk() == IO_OK);
    return IO_OK;
}
