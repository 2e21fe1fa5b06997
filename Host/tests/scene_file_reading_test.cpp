// A scene file is parsed in pieces as it is read; whatever its content, the outcome is the one its whole text gives.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "scene_file.h"
#include "scene_outcome.h"
#include "test_folder.h"

namespace {

using uvkhost::testing::scene_outcome;

// Meshes enough to fill several of the reader's pieces (a piece is 1 MiB).
std::string large_scene(const std::string& lastFace) {
    std::string objects, nodes;
    for (int m = 0; m < 40; ++m) {
        const std::string id = "m" + std::to_string(m);
        std::string verts, faces, uvFaces;
        for (int v = 0; v < 300; ++v)
            verts += (v ? ", [" : "[") + std::to_string(v) + ".25, " + std::to_string(m) + ", -1e-3]";
        for (int f = 0; f < 600; ++f) {
            faces += std::string(f ? ", " : "") + (m == 39 && f == 599 ? lastFace : R"({"verts": [0, 1, 2], "smoothing": 1})");
            uvFaces += f ? ", [0, 0, 0]" : "[0, 0, 0]";
        }
        objects += (m ? ",\n" : "") + std::string(R"({"id": ")") + id + R"(", "type": "mesh", "verts": [)" + verts +
                   R"(], "faces": [)" + faces + R"(], "maps": [{"channel": 1, "verts": [[0, 0, 0]], "faces": [)" +
                   uvFaces + "]}]}";
        nodes += (m ? ", " : "") + std::string(R"({"name": "n)") + std::to_string(m) + R"(", "object": ")" + id + "\"}";
    }
    return "// generated\n{\"objects\": [" + objects + "],\n\"nodes\": [" + nodes + "]}\n";
}

TEST(SceneFileReading, AFileGivesWhatItsTextGives) {
    const std::string plainFace = R"({"verts": [0, 1, 2], "smoothing": 1})";
    const std::string large = large_scene(plainFace);
    ASSERT_GT(large.size(), std::size_t(1) << 20);
    std::string withNul = large;
    withNul.insert(withNul.size() - 100, 1, '\0');

    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"several pieces", large, true},
        {"a list not of the plain form at the end", large_scene(R"({"verts": [0, 1, 2], "smoothing": "0x1"})"), true},
        {"a vertex named that does not exist at the end", large_scene(R"({"verts": [0, 1, 300]})"), false},
        {"broken at the end", large.substr(0, large.size() - 3), false},
        {"a NUL byte in a later piece", withNul, false},
        {"a byte-order mark", "\xEF\xBB\xBF{\"nodes\": [{\"name\": \"A\"}]}", true},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {"a NUL byte after the value", std::string("{}\0", 3), false},
        {"nothing", "", false},
        {"a lone surrogate", "{\"nodes\": [{\"name\": \"\\ud800\"}]}", false},
        {"a lone low surrogate", "{\"nodes\": [{\"name\": \"\\udc00\"}]}", false},
        {"invalid UTF-8", "{\"nodes\": [{\"name\": \"\xED\xA0\x80\"}]}", false},
        // Texts only the parser of record takes.
        {"an unterminated comment at the end", "{\"nodes\": [{\"name\": \"A\"}]} /* end", true},
    };
    const TestFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.write("scene.json", c.text);
        const std::string fromFile =
            scene_outcome([&] { return uvkhost::read_scene_file(path, hoststub::PluginManager()); });
        EXPECT_EQ(fromFile, scene_outcome([&] { return uvkhost::parse_scene(c.text); })) << c.name;
        EXPECT_EQ(fromFile.rfind("fault: ", 0) != 0, c.loads) << c.name << ": " << fromFile.substr(0, 200);
    }
}

}  // namespace
