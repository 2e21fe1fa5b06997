#include "class_writer.h"

#include "file_replace.h"
#include "io/10/class_writer10.h"

namespace model {

namespace {

// The model saves through the real writer and file layer unless a test puts others in.
SaveServices services{&createClassWriter, &writeFileReplacing};

}  // namespace

SaveServices setSaveServices(const SaveServices& replacement) {
    SaveServices previous = services;
    services = replacement;
    return previous;
}

const SaveServices& saveServices() { return services; }

}  // namespace model
