// Saving and loading whole object graphs, as the host saves a scene: every object reachable from a root through
// references and custom-attribute containers is written once, with its class, its own Save data and the indices
// of the objects it references. Loading creates each object by class (loading TRUE) through a plug-in manager, runs
// its Load, and only then restores its references (ReplaceReference for each index below its NumRefs after Load)
// and its custom attributes.
// Damaged data, an unknown class, a failed Load, an index out of range, a reference cycle or a reference its slot
// refuses refuse the whole load: IO_ERROR and nothing left alive. Objects no reference reaches from the root are
// deleted.
#pragma once

#include <vector>

#include "host/cust_attrib.h"

namespace hoststub {

class PluginManager;

HOSTSTUB_API std::vector<BYTE> save_object(ReferenceTarget* root);

struct LoadedObject {
    IOResult result = IO_ERROR;
    ReferenceTarget* root = nullptr;  // the caller's on success
};

HOSTSTUB_API LoadedObject load_object(const std::vector<BYTE>& bytes, const PluginManager& classes);

// The two steps of restoring one object, for readers of other scene formats. First the object created by class
// (loading TRUE) through `classes` and its own Load over `size` bytes at `data`: null, with nothing left alive,
// for an unknown class or a failed Load.
HOSTSTUB_API ReferenceTarget* create_and_load(SClass_ID sid, Class_ID cid, const BYTE* data, std::size_t size,
                                              const PluginManager& classes);
// Then its references: slot k gets refs[k] for each k below its NumRefs after Load (null entries stay empty);
// with `attribs` not empty, a custom-attribute container holding them in order (null entries allowed). Answers
// the first slot that refused its reference (a cycle, or a kind the slot does not hold), where restoring
// stopped; -1 when every one was taken.
HOSTSTUB_API int restore_references(ReferenceTarget* object, const std::vector<ReferenceTarget*>& refs,
                                     const std::vector<CustAttrib*>& attribs);

}  // namespace hoststub
