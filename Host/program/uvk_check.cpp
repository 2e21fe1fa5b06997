// uvkcheck FILE...: reads each model file whole with the tests' reader of the format and prints one line a file,
// "FILE: ok, ..." with its counts or "FILE: FAULT <reason>". Exit status 0 when every file reads, 1 when one does
// not, 2 without files.
#include <cstddef>
#include <iostream>

#include "uvk_reader.h"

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
            std::cout << "ok, version " << file.version << ", " << file.nodes.size() << " transform nodes, "
                      << attached << " attached nodes in " << file.groups.size() << " groups, "
                      << file.root.materials.size() << " materials\n";
        } catch (const uvk_test::FormatError& e) {
            std::cout << "FAULT " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}
