// KXModelExporter: the scene exporter the host makes for its Export command ("uvk" files). It owns the state of
// one export (the model being built, bones, smoothing, materials, fake lights, the origin marker) and keeps it
// between exports; every DoExport resets it at its start and end, except when the user cancelled. Only one export
// runs at a time in the process: a nested DoExport returns 0. Host user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <osg/Vec3d>

#include "host/scene_export.h"
#include "lights/fake_lights_exporter.h"
#include "materials/mtl_keeper.h"
#include "meshes/normal_smoother.h"
#include "nodes/root_node.h"
#include "scene/bones_registry.h"

class KXModelExporter : public SceneExport {
public:
    KXModelExporter();
    ~KXModelExporter() override;
    KXModelExporter(const KXModelExporter&) = delete;
    KXModelExporter& operator=(const KXModelExporter&) = delete;

    int ExtCount() override;
    const MCHAR* Ext(int n) override;
    const MCHAR* LongDesc() override;
    const MCHAR* ShortDesc() override;
    const MCHAR* AuthorName() override;
    const MCHAR* CopyrightMessage() override;
    const MCHAR* OtherMessage1() override;
    const MCHAR* OtherMessage2() override;
    // The last number of the host's version text, 0 when it has none.
    unsigned int Version() override;
    void ShowAbout(HWND hWnd) override;
    // `name` null: the scene file's folder and name with ".uvk", lower-cased. Returns 0 only when another export
    // is running; problems go to the errors dialog. Nothing escapes: a failure is one error entry.
    int DoExport(const MCHAR* name, ExpInterface* ei, Interface* i, BOOL suppressPrompts = FALSE,
                 DWORD options = 0) override;
    BOOL SupportsOptions(int ext, DWORD options) override;

    // Empties the caches, the bones, the smoother and the origin, and releases the model.
    void reset();
    // Adds the node and all its descendants to nodeTotal.
    void countNodes(INode* node);

    model::Ref<model::RootNode> root;
    BonesRegistry bones;
    NormalSmoother smoother;
    osg::Vec3d origin{0.0, 0.0, 0.0};
    MtlKeeper materials;
    std::unique_ptr<FakeLightsExporter> fakeLights;
    Interface* ip = nullptr;
    std::int32_t nodeTotal = 0;
    std::int32_t nodeIndex = 0;

private:
    // The material keeper as the light, fake-light and shape converters ask it.
    MaterialSource keeperSource();
    void runExport(const MCHAR* name);
    void failExport(const char* what);
};

// The number after the last '.' of a version text ("1.2.3.1234" gives 1234); 0 without a '.'.
unsigned int versionNumberOf(const char* versionText);
