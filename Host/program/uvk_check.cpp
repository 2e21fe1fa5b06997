// uvkcheck FILE...: reads each model file whole with the tests' reader of the format and prints one line a file,
// "FILE: ok, ..." with its counts or "FILE: FAULT <reason>". Exit status 0 when every file reads, 1 when one does
// not, 2 without files.
#include <cstddef>
#include <cstdint>
#include <iostream>

#include "uvk_reader.h"

namespace {

constexpr std::uint32_t kTriangleList = 5;

struct RenderCounts {
    std::size_t nodes = 0;
    std::size_t triangles = 0;
};

RenderCounts renderCounts(const uvk_test::File& file) {
    RenderCounts counts;
    if (const uvk_test::Group* group = file.group("RENDER_NODES")) {
        counts.nodes = group->nodes.size();
        for (const auto& node : group->nodes)
            if (node.indices && node.indices->kind == kTriangleList)
                counts.triangles += node.indices->values.size() / 3;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: uvkcheck FILE...\n";
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::cout << argv[i] << ": ";
        try {
            const uvk_test::File file = uvk_test::readFile(uvk_test::loadBytes(argv[i]));
            std::size_t attached = 0;
            for (const auto& group : file.groups)
                attached += group.nodes.size();
            const RenderCounts render = renderCounts(file);
            std::cout << "ok, version " << file.version << ", " << file.nodes.size() << " transform nodes, "
                      << attached << " attached nodes in " << file.groups.size() << " groups, " << render.nodes
                      << " render nodes, " << render.triangles << " triangles, " << file.root.materials.size()
                      << " materials\n";
        } catch (const uvk_test::FormatError& e) {
            std::cout << "FAULT " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
