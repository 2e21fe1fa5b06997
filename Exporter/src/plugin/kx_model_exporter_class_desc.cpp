/*
 * Registers the exporter with the host. Each Create makes a fresh KXModelExporter, and one static
 * descriptor serves every call.
 */
#include "plugin/kx_model_exporter_class_desc.h"

#include "plugin/kx_model_exporter.h"
#include "plugin/module_values.h"

void* KXModelExporterClassDesc::Create(BOOL) { return static_cast<SceneExport*>(new KXModelExporter); }

HINSTANCE KXModelExporterClassDesc::HInstance() { return hInstance; }

ClassDesc* getKXModelExporterClassDesc() {
    static KXModelExporterClassDesc desc;
    return &desc;
}
