// Saving and loading whole object graphs, as the host saves a scene: every object reachable from a root through
// references and custom-attribute containers is written once, with its class, its own Save data and the indices
// of the objects it references. Loading creates each object by class (loading TRUE) through a plug-in manager, runs
// its Load, and only then restores its references (ReplaceReference for each index below its NumRefs after Load)
// and its custom attributes.
// Damaged data, an unknown class, a failed Load, an index out of range or a reference cycle refuse the whole
// load: IO_ERROR and nothing left alive. Objects no reference reaches from the root are deleted.
#pragma once

#include <vector>

#include "host/reference.h"

namespace hoststub {

class PluginManager;

HOSTSTUB_API std::vector<BYTE> save_object(ReferenceTarget* root);

struct LoadedObject {
    IOResult result = IO_ERROR;
    ReferenceTarget* root = nullptr;  // the caller's on success
};

HOSTSTUB_API LoadedObject load_object(const std::vector<BYTE>& bytes, const PluginManager& classes);

}  // namespace hoststub
