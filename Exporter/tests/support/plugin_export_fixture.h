// What the exporter object's and the pipeline's tests share: the host's current scene with a drive U: (mapped to
// a temporary folder) holding the user-text script, the module's dialog templates registered under a stand-in
// module handle, calls and progress recorded, and scene builders. Everything process-wide it changes (host,
// settings, error list, dialogs, boxes, shell, module handle, Lua state) is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_resources.h"
#include "errors/export_errors.h"
#include "host/interface.h"
#include "host/object.h"
#include "host/scene.h"
#include "host/skin.h"
#include "host/testing/calls.h"
#include "host/testing/progress.h"
#include "host/testing/reset.h"
#include "host/tri_object.h"
#include "kx/utf8.h"
#include "params_lua_wrapper.h"
#include "plugin/kx_model_exporter.h"
#include "plugin/module_values.h"
#include "settings/user_settings.h"
#include "test_material_attrib.h"
#include "support/user_text_fixture.h"
#include "uvk_reader.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/files.h"
#include "win32/testing/message_box.h"
#include "win32/message_box.h"
#include "win32/shell.h"
#include "win32/testing/shell.h"

class PluginExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        hoststub::testing::reset_host();
        paramsLuaWrapper().close();
        drive_.write("cfg/aux_func.lua", kTypicalAuxScript);
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
        savedSettings_ = UserSettings::instance();
        exportErrorList().clear();
        win32stub::testing::reset_dialogs();
        hInstance = reinterpret_cast<HINSTANCE>(&moduleAnchor_);
        registerDialogResources(hInstance);
        hoststub::testing::record_calls(true);
    }
    void TearDown() override {
        hoststub::testing::cancel_after(-1);
        hoststub::testing::reset_host();
        paramsLuaWrapper().close();
        UserSettings::instance() = savedSettings_;
        exportErrorList().clear();
        forgetDialogResources(hInstance);
        hInstance = nullptr;
        win32stub::testing::reset_dialogs();
        win32stub::testing::take_message_boxes();
        win32stub::testing::clear_shell_execute_calls();
        win32stub::testing::set_shell_execute_result(42);
    }

    INode* node(const MSTR& name, INode* parent = nullptr) { return hoststub::scene().create_node(name, parent); }

    template <class T>
    T* own(std::unique_ptr<T> object) {
        return hoststub::scene().own(std::move(object));
    }

    // A host material that converts: it carries a material attribute allowing every node class.
    Mtl* paint() {
        if (!paint_) {
            paint_ = hoststub::scene().create_material(u"Paint");
            attachMaterialAttrib(paint_, {});
        }
        return paint_;
    }

    // A node holding `faces` triangles of a flat strip painted with paint().
    INode* meshNode(const MSTR& name, int faces = 1, INode* parent = nullptr) {
        INode* n = node(name, parent);
        n->SetObjectRef(own(std::make_unique<TriObject>(strip(faces))));
        n->SetMtl(paint());
        return n;
    }

    INode* withText(INode* n, const MSTR& text) {
        n->SetUserPropBuffer(text);
        return n;
    }

    INode* boneNode(const MSTR& name, INode* parent = nullptr) {
        INode* n = node(name, parent);
        n->SetObjectRef(own(std::make_unique<Object>(GEOMOBJECT_CLASS_ID, BONE_OBJECT_CLASS_ID)));
        return n;
    }

    // A painted triangle skinned to `bone` alone.
    INode* skinnedNode(const MSTR& name, INode* bone) {
        auto* skin = own(std::make_unique<hoststub::SkinModifier>());
        skin->AddBone(bone);
        auto* derived = own(std::make_unique<IDerivedObject>(own(std::make_unique<TriObject>(strip(1)))));
        derived->AddModifier(skin);
        INode* n = node(name);
        n->SetObjectRef(derived);
        n->SetMtl(paint());
        for (int v = 0; v < 3; ++v)
            skin->Context(n).SetVertex(v, {{0, 1.0f}});
        return n;
    }

    // The helper that gives the model its bounding box.
    INode* boundingBoxHelper() {
        INode* n = withText(node(u"box"), u"TYPE = 'bounding_box'");
        n->SetObjectRef(own(std::make_unique<DummyObject>()));
        return n;
    }

    static Mesh strip(int faces) {
        Mesh mesh;
        mesh.setNumVerts(faces + 2);
        for (int v = 0; v < faces + 2; ++v)
            mesh.verts[v] = Point3(float(v / 2), float(v % 2), 0.0f);
        mesh.setNumFaces(faces);
        for (int f = 0; f < faces; ++f) {
            // Alternate corners keep every face turned the same way.
            if (f % 2 == 0)
                mesh.faces[f].setVerts(f, f + 2, f + 1);
            else
                mesh.faces[f].setVerts(f, f + 1, f + 2);
            mesh.faces[f].setSmGroup(1);
        }
        return mesh;
    }

    // Runs one export as the host's Export command does.
    int exportTo(const MCHAR* name) { return exporter.DoExport(name, nullptr, GetCOREInterface()); }

    // The recorded progress calls, in order.
    static std::vector<std::string> progressCalls() {
        std::vector<std::string> progress;
        for (const std::string& call : hoststub::testing::calls())
            if (call.rfind("Progress", 0) == 0)
                progress.push_back(call);
        return progress;
    }

    bool written(const std::string& relative) const { return std::filesystem::exists(drive_.posix(relative)); }

    uvk_test::File readBack(const std::string& relative) const {
        return uvk_test::readFile(uvk_test::loadBytes(drive_.posix(relative)));
    }

    // Runs of the report dialog (errors or statistics), oldest first, by the text of their edit control (UTF-8).
    static std::vector<std::string> reportTexts() {
        std::vector<std::string> texts;
        for (const win32stub::testing::DialogRun& run : win32stub::testing::dialog_runs())
            for (const win32stub::testing::ControlState& control : run.controls)
                if (control.id == 1049)
                    texts.push_back(wide_to_utf8(control.text.c_str()));
        return texts;
    }

    win32stub::testing::TempDrive drive_{'U'};
    KXModelExporter exporter;

private:
    int moduleAnchor_ = 0;
    Mtl* paint_ = nullptr;
    UserSettings savedSettings_;
};
