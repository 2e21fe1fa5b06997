#include <iostream>

#include "heap_tunables.h"
#include "host_program.h"

int main(int argc, char** argv) {
    uvkhost::restart_with_heap_tunables(argv);
    return uvkhost::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, KX_PLUGIN_DIR);
}
