// Texture-coordinate sets through a whole export: each texture's tiling reaches the coordinates the file holds,
// whichever order the material lists its textures in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/texmap.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::UnorderedElementsAreArray;

struct UV {
    float u, v;
    bool operator==(const UV&) const = default;
};

void PrintTo(const UV& uv, std::ostream* out) { *out << "(" << uv.u << ", " << uv.v << ")"; }

struct Layer {
    const char* slot;   // the material's texture slot name
    const MCHAR* map;   // the host material's map slot
    float tiling;
};

// Host channel-1 coordinates of the triangle's three corners.
constexpr UV kHostUVs[3] = {{0.125f, 0.25f}, {0.5f, 0.75f}, {0.25f, 0.5f}};

class TextureSetsExportTest : public PluginExportTest {
protected:
    // The one node: a triangle on channel 1 with a new material whose layers all read that channel.
    void paintedTriangle(const std::vector<Layer>& layers) {
        Mesh mesh = strip(1);
        mesh.setNumMaps(2);
        MeshMap& map = mesh.Map(1);
        map.setNumVerts(3);
        for (int v = 0; v < 3; ++v)
            map.tv[v] = UVVert(kHostUVs[v].u, kHostUVs[v].v, 0.0f);
        map.setNumFaces(1);
        map.tf[0].setTVerts(0, 1, 2);

        TestMaterialData data;
        for (const Layer& layer : layers)
            data.textures.push_back({layer.slot, wide_to_utf8(layer.map), 0, ""});
        Mtl* material = hoststub::scene().create_material(u"Tiled");
        attachMaterialAttrib(material, data);
        for (const Layer& layer : layers) {
            auto* bitmap = own(std::make_unique<BitmapTex>());
            bitmap->SetMapName(u"layer.dds");
            bitmap->SetMapChannel(1);
            bitmap->GetTheUVGen()->SetUScl(layer.tiling, 0);
            bitmap->GetTheUVGen()->SetVScl(layer.tiling, 0);
            for (int i = 0; i < material->NumSubTexmaps(); ++i)
                if (material->GetSubTexmapSlotName(i) == layer.map)
                    material->SetSubTexmap(i, bitmap);
        }
        if (!panel_)
            panel_ = node(u"panel");
        panel_->SetObjectRef(own(std::make_unique<TriObject>(mesh)));
        panel_->SetMtl(material);
    }

    // The coordinates of every vertex of the file's one render node in the set that a channel entry names.
    static std::vector<UV> coordinatesOf(const uvk_test::File& file, std::size_t entry) {
        const uvk_test::Group* group = file.group("RENDER_NODES");
        if (!group || group->nodes.size() != 1) {
            ADD_FAILURE() << "not one render node";
            return {};
        }
        const uvk_test::AttachedNode& node = group->nodes[0];
        const uvk_test::Material& material = file.root.materials.at(*node.material);
        const std::uint32_t set = material.channels.at(entry);
        EXPECT_NE(set, uvk_test::kNone) << "entry " << entry;
        if (set == uvk_test::kNone)
            return {};
        std::size_t offset = 0;
        for (std::uint32_t semantic = 0; semantic < 4 + set; ++semantic)
            offset += material.vertexFormat[semantic];
        const uvk_test::Vertices& vertices = *node.vertices;
        std::vector<UV> out;
        for (std::uint32_t v = 0; v < vertices.count; ++v) {
            const float* at = vertices.floats.data() + v * vertices.floatsPerVertex + offset;
            out.push_back({at[0], at[1]});
        }
        return out;
    }

    // The host coordinates tiled, v flipped as the file stores it.
    static std::vector<UV> expected(float tiling) {
        std::vector<UV> out;
        for (const UV& uv : kHostUVs)
            out.push_back({uv.u * tiling, 1.0f - uv.v * tiling});
        return out;
    }

    INode* panel_ = nullptr;
};

TEST_F(TextureSetsExportTest, EachTexturesTilingReachesItsCoordinates) {
    constexpr std::size_t kDiffuse = 0, kNormalMap = 1, kMetRough = 12;
    const struct {
        const char* name;
        std::vector<Layer> layers;
        std::size_t sets;
    } cases[] = {
        {"untransformed first", {{"Diffuse", u"Diffuse Color", 1}, {"NormalMap", u"Bump", 2}}, 2},
        {"tiled first", {{"NormalMap", u"Bump", 2}, {"Diffuse", u"Diffuse Color", 1}}, 2},
        {"alike tiling shares a set", {{"Diffuse", u"Diffuse Color", 2}, {"NormalMap", u"Bump", 2}}, 1},
        {"metal-roughness", {{"Diffuse", u"Diffuse Color", 1}, {"MetRoughMap", u"Glossiness", 3}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paintedTriangle(c.layers);
        ASSERT_EQ(exportTo(u"U:\\tiled.uvk"), 1);
        ASSERT_THAT(reportTexts(), ::testing::IsEmpty());
        const uvk_test::File file = readBack("tiled.uvk");
        ASSERT_EQ(file.root.materials.size(), 1u);
        const uvk_test::Material& material = file.root.materials[0];
        std::size_t sets = 0;
        for (std::uint32_t k = 0; k < 16; ++k)
            sets += material.vertexFormat[4 + k] != 0;
        EXPECT_EQ(sets, c.sets);
        for (const Layer& layer : c.layers) {
            const std::string slot = layer.slot;
            const std::size_t entry = slot == "Diffuse" ? kDiffuse : slot == "NormalMap" ? kNormalMap : kMetRough;
            EXPECT_THAT(coordinatesOf(file, entry), UnorderedElementsAreArray(expected(layer.tiling))) << slot;
        }
    }
}

}  // namespace
