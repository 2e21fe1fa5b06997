#include "class_writer.h"

#include "io/10/class_writer10.h"
#include "kxvfs/vfs.h"

namespace model {

namespace {

bool writeThroughFileLayer(const char* path, const void* data, std::uint64_t size, bool silent) {
    return kxvfs::write_file(path, data, size, silent);
}

// The model saves through the real writer and file layer unless a test puts others in.
SaveServices services{&createClassWriter, &writeThroughFileLayer};

}  // namespace

SaveServices setSaveServices(const SaveServices& replacement) {
    SaveServices previous = services;
    services = replacement;
    return previous;
}

const SaveServices& saveServices() { return services; }

}  // namespace model
