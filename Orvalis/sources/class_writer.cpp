#include "class_writer.h"

namespace model {

namespace {
SaveServices services;
}  // namespace

SaveServices setSaveServices(const SaveServices& replacement) {
    SaveServices previous = services;
    services = replacement;
    return previous;
}

const SaveServices& saveServices() { return services; }

}  // namespace model
