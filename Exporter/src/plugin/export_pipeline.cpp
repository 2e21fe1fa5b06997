// DoExport: the one road by which a UVK file is written. The scene walk builds the model, the pass chain
// finishes it, the errors dialog decides whether it is written, then the viewer and the statistics may follow.
#include <cfloat>
#include <exception>

#include "class_registry.h"
#include "dialogs/errors_dlg.h"
#include "dialogs/stat_dlg.h"
#include "errors/export_errors.h"
#include "helpers/material_checks.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "meshes/keeper_materials.h"
#include "nodes/transform_node.h"
#include "params_lua_wrapper.h"
#include "plugin/kx_model_exporter.h"
#include "plugin/module_values.h"
#include "plugin/output_path.h"
#include "plugin/viewer_start.h"
#include "settings/user_settings.h"
#include "utils/pass_chain.h"
#include "utils/zero_normals.h"
#include "walk/scene_walk.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

DWORD noProgress(LPVOID) { return 0; }

void startProgress(Interface* ip, const MCHAR* title, bool bar) { ip->ProgressStart(title, bar, noProgress, nullptr); }

// Every way out of an export, an exception's included, ends the progress still shown and resets the exporter,
// unless the state is kept for a look.
class ExportExit {
public:
    ExportExit(KXModelExporter& exporter, Interface* ip) : exporter_(exporter), ip_(ip) {}
    ~ExportExit() {
        endProgress();
        if (!keepState_)
            exporter_.reset();
    }
    ExportExit(const ExportExit&) = delete;
    ExportExit& operator=(const ExportExit&) = delete;

    void showProgress(const MCHAR* title, bool bar) {
        startProgress(ip_, title, bar);
        progressShown_ = true;
    }
    void endProgress() {
        if (progressShown_)
            ip_->ProgressEnd();
        progressShown_ = false;
    }
    void keepState() { keepState_ = true; }

private:
    KXModelExporter& exporter_;
    Interface* ip_;
    bool progressShown_ = false;
    bool keepState_ = false;
};

constexpr SkinBox kNoSkinBox{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};

// The model's top: an unnamed node over the transform that carries the base matrix, under which every top-level
// host node's model nodes hang.
model::Ref<model::TransformNode> startTree(model::RootNode& root) {
    auto& registry = model::ClassRegistry::instance();
    auto transform = registry.create<model::TransformNode>();
    transform->matrix = UserSettings::instance().getBaseTransform();
    auto top = registry.create<model::Node>();
    top->insert(transform, {});
    root.setTransformRoot(top);
    return transform;
}

void logMessages(const kx::vector<std::string>& messages) {
    for (const std::string& message : messages)
        logExportError("%s", message.c_str());
}

}  // namespace

int KXModelExporter::DoExport(const MCHAR* name, ExpInterface*, Interface* i, BOOL, DWORD) {
    if (exportInProgress)
        return 0;
    exportInProgress = 1;
    ip = i ? i : GetCOREInterface();
    try {
        runExport(name);
    } catch (const std::exception& e) {
        failExport(e.what());
    } catch (...) {
        failExport("unknown exception");
    }
    exportInProgress = 0;
    return 1;
}

// Nothing escapes into the host: the failure is one entry the user sees, and the exporter starts over.
void KXModelExporter::failExport(const char* what) {
    logExportError("Export failed: %s.\tFile: %s:%d.", what, __FILE__, __LINE__);
    ErrorsDlg errors;
    errors.bind(GetCOREInterface(), hInstance);
    errors.show();
}

void KXModelExporter::runExport(const MCHAR* name) {
    // An earlier export's leftovers never reach this one.
    exportErrorList().clear();
    UserSettings::instance().setTimeScale(false, 1.0);
    reset();
    ExportExit exit(*this, ip);
    ExportUserTexts userTexts;

    INode* sceneRoot = ip->GetRootNode();
    root = model::ClassRegistry::instance().create<model::RootNode>();
    root->setName(wide_to_utf8(sceneRoot->GetName()).c_str());
    model::Ref<model::TransformNode> transform = startTree(*root);

    nodeTotal = 0;
    nodeIndex = 0;
    collectBones(bones, sceneRoot);
    countNodes(sceneRoot);

    exit.showProgress(u"Exporting scene...", true);
    KeeperMaterials meshMaterials(materials);
    GeometryExport geometry{*root, smoother, bones, meshMaterials};
    ShapeExportContext shapes;
    shapes.root = root;
    shapes.origin = origin;
    shapes.materials = keeperSource();
    SceneWalk walk(bones, geometry, shapes, *fakeLights, static_cast<std::uint32_t>(nodeTotal));
    for (int c = 0; c < sceneRoot->NumberOfChildren(); ++c) {
        if (ip->GetCancel()) {
            // The state stays for a look until the next export resets it.
            exit.keepState();
            return;
        }
        walk.exportNode(transform, sceneRoot->GetChildNode(c), kNoSkinBox);
        nodeIndex = static_cast<std::int32_t>(walk.nodeIndex());
    }
    origin = shapes.origin;
    osg::Matrixd toOrigin;
    toOrigin.makeTranslate(-origin);
    transform->matrix = toOrigin * transform->matrix;

    exit.endProgress();
    exit.showProgress(u"Some work...", true);
    if (!resolveSkinBones(bones, root->renderNodes)) {
        MessageBoxW(GetActiveWindow(), u"Can't find some bones!", u"Error", MB_ICONWARNING);
        return;
    }
    exit.endProgress();

    const std::string path = exportOutputPath(name, ip->GetCurFilePath());
    logMessages(utils::checkMaterials(root.get()));
    for (const std::string& node : model::findZeroNormalNodes(root.get()))
        logExportError("%s", ("Node " + node + " has zero normals.").c_str());

    ErrorsDlg errorsDialog;
    errorsDialog.bind(GetCOREInterface(), hInstance);
    const UserSettings& settings = UserSettings::instance();
    try {
        exit.showProgress(u"Optimizations...", false);
        model::PassChainSettings passSettings;
        if (settings.getSmoothNormals() != 0)
            passSettings.smoothNormals = [this](model::RootNode* model) {
                startProgress(ip, u"Smoothing normals...", false);
                smoother.collect(*model);
                smoother.smooth();
                ip->ProgressEnd();
            };
        if (settings.hasTimeScale())
            passSettings.timeScale = settings.getTimeScale();
        logMessages(model::runPassChain(root.get(), passSettings));
        exit.endProgress();

        exit.showProgress(u"Writing file...", false);
        ip->ProgressUpdate(1, TRUE, nullptr);
        if (errorsDialog.show())
            return;
        root->save(path.c_str(), settings.getExportVersion());
    } catch (const kx::ExtException& e) {
        logExportError("%s.\tFile: %s:%d.", e.what(), __FILE__, __LINE__);
    }

    exit.endProgress();
    if (!errorsDialog.show() && settings.getRunViewerAfterExport())
        startViewer(path);
    if (settings.getShowExportStat()) {
        StatDlg statistics(root.get());
        statistics.bind(GetCOREInterface(), hInstance);
        statistics.show();
    }
}
