// Which texture uniforms a host material's maps serve, and the report's text.
#include "texture_uniforms_report.h"

#include <gtest/gtest.h>

#include "host/scene.h"
#include "host/texmap.h"

namespace {

const std::string heading = "\r\n\r\n=========== UNUSED UNIFORMS ===========\r\n";

class Report : public ::testing::Test {
protected:
    Report() {
        bitmap = scene.own(std::make_unique<BitmapTex>());
        // A layered map: its layers at the even sub-map slots, layer 1 present, layer 0 empty.
        layered = scene.own(std::make_unique<Texmap>(Class_ID(0x4c41, 0)));
        layered->AddSubTexmapSlot(u"Layer 0");
        layered->AddSubTexmapSlot(u"Mask 0");
        layered->AddSubTexmapSlot(u"Layer 1", bitmap);
        material = scene.create_material(u"Crate", Class_ID(0x4d54, 0));  // a class without slots of its own
        material->AddSubTexmapSlot(u"Diffuse Color", bitmap);
        material->AddSubTexmapSlot(u"Bump", bitmap, false);
        material->AddSubTexmapSlot(u"Bump", bitmap);
        material->AddSubTexmapSlot(u"Opacity", bitmap, false);
        material->AddSubTexmapSlot(u"Reflection");
        material->AddSubTexmapSlot(u"Reflection", bitmap);
        material->AddSubTexmapSlot(u"Layers", layered);
    }

    static TextureUniform texture(const std::string& name, const std::string& tex, std::uint32_t channel) {
        return {name, tex, channel, name + "=1;\r\n"};
    }
    std::string report(std::initializer_list<TextureUniform> textures) {
        MaterialDesc desc;
        for (const TextureUniform& t : textures)
            desc.textures.push_back(t);
        return textureUniformsReport(desc, *material);
    }

    hoststub::Scene scene;
    Texmap* bitmap = nullptr;
    Texmap* layered = nullptr;
    Mtl* material = nullptr;
};

TEST_F(Report, ARecordIsUsedWhenItsFirstSwitchedOnSlotServesItsChannel) {
    const struct {
        const char* tex;
        std::uint32_t channel;
        bool used;
    } cases[] = {
        {"Diffuse Color", 0, true},
        {"DIFFUSE color", 0, true},   // slot names compare ignoring ASCII case, as the exporter finds them
        {"Diffuse Color", 1, false},  // a plain map serves channel 0 only
        {"Bump", 0, true},            // the switched-off slot of that name is passed over
        {"Opacity", 0, false},        // only a switched-off slot
        {"Reflection", 0, false},     // the first switched-on slot is empty; the later one is not looked at
        {"Layers", 1, true},          // sub-map 2 of 3
        {"Layers", 0, false},         // sub-map 0 is empty
        {"Layers", 2, false},         // sub-map 4 is past the end
        {"Specular", 0, false},
        {"Diffuse", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tex) + " channel " + std::to_string(c.channel));
        const std::string text = "------ uniforms of 't' ------\r\nt=1;\r\n";
        EXPECT_EQ(report({texture("t", c.tex, c.channel)}), c.used ? text + heading : heading + "\r\n" + text);
    }
}

TEST_F(Report, UsedRecordsComeFirstInOrderThenTheUnusedOnes) {
    EXPECT_EQ(report({texture("a", "Opacity", 0), texture("b", "Diffuse Color", 0), texture("c", "Specular", 0),
                      texture("d", "Layers", 1)}),
              "------ uniforms of 'b' ------\r\nb=1;\r\n"
              "\r\n------ uniforms of 'd' ------\r\nd=1;\r\n" +
                  heading +
                  "\r\n------ uniforms of 'a' ------\r\na=1;\r\n"
                  "\r\n------ uniforms of 'c' ------\r\nc=1;\r\n");
    EXPECT_EQ(report({}), heading);
}

}  // namespace
