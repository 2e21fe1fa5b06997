#include <iostream>

#include "host_program.h"

int main(int argc, char** argv) {
    return uvkhost::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, KX_PLUGIN_DIR);
}
