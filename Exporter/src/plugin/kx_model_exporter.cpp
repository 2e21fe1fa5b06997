/*
 * Implements the exporter's host-facing descriptions and the state helpers of an export run. reset
 * empties what one export builds, and countNodes gives the node total that the scene walk is
 * handed.
 */
#include "plugin/kx_model_exporter.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/about_dlg.h"
#include "kx/path.h"
#include "kx_private/task_hub.h"

// keeperSource captures this and asks materials only when called. materials is declared before
// fakeLights, so it is already built when this runs.
KXModelExporter::KXModelExporter() : fakeLights(std::make_unique<FakeLightsExporter>(keeperSource())) {
    kx::init_exec_hub();
}

KXModelExporter::~KXModelExporter() = default;

int KXModelExporter::ExtCount() { return 1; }

const MCHAR* KXModelExporter::Ext(int) { return u"uvk"; }

const MCHAR* KXModelExporter::LongDesc() { return u"Brindlemark Model Exporter"; }

const MCHAR* KXModelExporter::ShortDesc() { return u"kx::Model Exporter"; }

const MCHAR* KXModelExporter::AuthorName() { return u"Brindlemark"; }

const MCHAR* KXModelExporter::CopyrightMessage() { return u"Copyright Brindlemark"; }

const MCHAR* KXModelExporter::OtherMessage1() { return u""; }

const MCHAR* KXModelExporter::OtherMessage2() { return u""; }

unsigned int versionNumberOf(const char* versionText) {
    // Only the text after the last dot counts: "1.2.3.1234" gives 1234, and a non-numeric tail
    // gives 0 through atoi.
    const char* lastDot = std::strrchr(versionText, '.');
    return lastDot ? static_cast<unsigned int>(std::atoi(lastDot + 1)) : 0;
}

unsigned int KXModelExporter::Version() { return versionNumberOf(get_app_version()); }

void KXModelExporter::ShowAbout(HWND hWnd) { showAboutDialog(hWnd); }

BOOL KXModelExporter::SupportsOptions(int, DWORD) { return TRUE; }

MaterialSource KXModelExporter::keeperSource() {
    return [this](Mtl* material, std::uint32_t objectKind, const char* nodeClassName, INode* node) {
        return materials.getMaterial(material, objectKind, nodeClassName, node);
    };
}

void KXModelExporter::reset() {
    materials.clear();
    bones.clear();
    smoother.clear();
    origin.set(0.0, 0.0, 0.0);
    root.reset();
}

void KXModelExporter::countNodes(INode* node) {
    // The node itself is counted too, so a call on the scene root includes the root.
    ++nodeTotal;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        countNodes(node->GetChildNode(i));
}
