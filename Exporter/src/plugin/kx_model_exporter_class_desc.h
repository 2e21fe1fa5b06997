// The exporter's class descriptor: the host makes a KXModelExporter through it (on the host heap; the host
// deletes it). One static descriptor lives from the module's load to the process end.
#pragma once

#include "host/class_desc.h"

inline constexpr Class_ID KX_MODEL_EXPORTER_CLASS_ID{0x28706cd4, 0x0bff3c2f};

class KXModelExporterClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override { return u"KXModelExporter"; }
    const MCHAR* NonLocalizedClassName() override { return ClassName(); }
    const MCHAR* InternalName() override { return u"KXModelExporter"; }
    SClass_ID SuperClassID() override { return SCENE_EXPORT_CLASS_ID; }
    Class_ID ClassID() override { return KX_MODEL_EXPORTER_CLASS_ID; }
    const MCHAR* Category() override { return u"kx::Model File Exporter"; }
    HINSTANCE HInstance() override;
};

ClassDesc* getKXModelExporterClassDesc();
