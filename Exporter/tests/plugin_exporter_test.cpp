/*
 * Checks the exporter object and its class descriptor as the host queries them. It covers the
 * fixed descriptive strings, the single "uvk" extension, the version number taken from the host's
 * version text, the task hub shared between exporter objects, and reset clearing all per-export
 * state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "class_registry.h"
#include "kx/path.h"
#include "kx_private/task_hub.h"
#include "plugin/kx_model_exporter_class_desc.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::IsEmpty;

TEST(ExporterObject, DescribesItselfAsTheUvkExporter) {
    KXModelExporter exporter;
    EXPECT_EQ(exporter.ExtCount(), 1);
    // Ext returns the same extension for any index, including out-of-range and negative ones.
    for (int n : {0, 5, -1})
        EXPECT_EQ(MSTR(exporter.Ext(n)), u"uvk") << n;
    EXPECT_EQ(MSTR(exporter.LongDesc()), u"Brindlemark Model Exporter");
    EXPECT_EQ(MSTR(exporter.ShortDesc()), u"kx::Model Exporter");
    EXPECT_EQ(MSTR(exporter.OtherMessage1()), u"");
    EXPECT_EQ(MSTR(exporter.OtherMessage2()), u"");
    EXPECT_NE(MSTR(exporter.AuthorName()), u"");
    EXPECT_NE(MSTR(exporter.CopyrightMessage()), u"");
    EXPECT_TRUE(exporter.SupportsOptions(0, 0));
    EXPECT_TRUE(exporter.SupportsOptions(3, SCENE_EXPORT_SELECTED));
    // Version is computed with the same versionNumberOf that the next test covers case by case.
    EXPECT_EQ(exporter.Version(), versionNumberOf(get_app_version()));
}

TEST(ExporterObject, VersionIsTheLastNumberOfTheHostVersion) {
    struct Case {
        const char* text;
        unsigned int version;
    };
    // Only text with at least one dot whose last part is all digits gives a number: "27", "1.2."
    // and a non-numeric last part all give 0.
    const Case cases[] = {
        {"27.0.0.1234", 1234}, {"1.2", 2}, {"27", 0}, {"", 0}, {"2.99.0.INTERNAL", 0}, {"1.2.", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionNumberOf(c.text), c.version) << c.text;
}

TEST(ExporterObject, OnlyTheFirstObjectMakesTheTaskHub) {
    KXModelExporter first;
    // The hub exists once the first exporter has been constructed, and constructing a second one
    // leaves the same pointer in place.
    kx::TaskHub* hub = kx::task_hub();
    ASSERT_NE(hub, nullptr);
    KXModelExporter second;
    EXPECT_EQ(kx::task_hub(), hub);
}

TEST(ExporterClassDesc, CreatesExportersForTheHost) {
    ClassDesc* desc = getKXModelExporterClassDesc();
    // The descriptor is a single object: every call returns the same pointer.
    EXPECT_EQ(desc, getKXModelExporterClassDesc());
    EXPECT_TRUE(desc->IsPublic());
    EXPECT_EQ(MSTR(desc->ClassName()), u"KXModelExporter");
    EXPECT_EQ(MSTR(desc->NonLocalizedClassName()), u"KXModelExporter");
    EXPECT_EQ(MSTR(desc->InternalName()), u"KXModelExporter");
    EXPECT_EQ(MSTR(desc->Category()), u"kx::Model File Exporter");
    EXPECT_EQ(desc->SuperClassID(), 0xa20u);
    EXPECT_EQ(desc->ClassID(), Class_ID(0x28706cd4, 0x0bff3c2f));

    int anchor = 0;
    // HInstance reports the global hInstance as it is at call time. It is put back to null so
    // later tests see no module.
    hInstance = reinterpret_cast<HINSTANCE>(&anchor);
    EXPECT_EQ(desc->HInstance(), hInstance);
    hInstance = nullptr;

    // Create hands back a new exporter that the caller owns, and unique_ptr deletes it.
    std::unique_ptr<SceneExport> made(static_cast<SceneExport*>(desc->Create(TRUE)));
    EXPECT_NE(dynamic_cast<KXModelExporter*>(made.get()), nullptr);
}

class ExporterResetTest : public PluginExportTest {};

TEST_F(ExporterResetTest, ResetForgetsEveryExportsState) {
    INode* bone = boneNode(u"spine");
    exporter.bones.addBone(bone);
    exporter.origin.set(1, 2, 3);
    exporter.root = model::ClassRegistry::instance().create<model::RootNode>();
    // Bones, origin, root and a converted material are all set before reset, so each can be seen
    // to clear.
    const model::MaterialPtr made = exporter.materials.getMaterial(paint(), 0, "model::RenderNode", bone);
    ASSERT_TRUE(made);

    exporter.reset();
    // reset empties the bone list, zeroes the origin and drops the root.
    EXPECT_EQ(exporter.bones.size(), 0u);
    EXPECT_EQ(exporter.origin, osg::Vec3d(0, 0, 0));
    EXPECT_EQ(exporter.root.get(), nullptr);
    // The keeper converts afresh: the same host material gives a new model material.
    EXPECT_NE(exporter.materials.getMaterial(paint(), 0, "model::RenderNode", bone).get(), made.get());
    // reset also leaves the shared error list empty.
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

}  // namespace
