#include <iostream>

#include "host_program.h"
#include "huge_page_heap.h"

int main(int argc, char** argv) {
    uvkhost::restart_with_huge_page_heap(argv);
    return uvkhost::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, KX_PLUGIN_DIR);
}
