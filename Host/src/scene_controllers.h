// An entry of a scene file's "controllers" list: a host controller given by its kind, constant and keys, a
// position/rotation/scale controller made of earlier entries, or a plug-in object given by class, super class and
// saved data, restored as the host restores a saved scene (create by class, Load, then references).
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>

#include "host/cust_attrib.h"
#include "host/plugin_manager.h"
#include "reference_holder.h"
#include "scene_ids.h"

namespace uvkhost {

// How many controllers one evaluation of each entry read so far visits, and how many the uses of the scene's
// controllers visit together. A controller evaluates each of its references once per slot that holds it, so a graph
// that shares its sub-controllers grows with the number of its paths, not with its size: two slots holding the
// previous link, forty links deep, is 2^40 evaluations. An export evaluates each use on its own (a node keeps its
// transforms, so its ancestors' controllers are not evaluated again for it), so a controller under the bound for
// one evaluation still costs as much again for every node or entry that uses it.
class EvaluationCounts {
public:
    // Far above any rig a user builds; an evaluation this large still takes milliseconds.
    static constexpr std::uint64_t bound = 1'000'000;
    // Tens of evaluations at the bound, a few seconds of export; real scenes' uses stay thousands of times below.
    static constexpr std::uint64_t scene_bound = 20'000'000;

    // Counts `object` from the counts of what it references (1 for an object the file did not give); a fault at
    // `path` above the bound.
    void add(ReferenceTarget* object, const JsonPath& path);
    // One use at `path` of `controller` that an export evaluates apart from the others: a fault when the scene's
    // uses pass scene_bound.
    void use(ReferenceTarget* controller, const JsonPath& path);

private:
    absl::flat_hash_map<ReferenceTarget*, std::uint64_t> visits_;
    std::uint64_t used_ = 0;
};

// The new object, held by `holder` and defined in `ids`.
void read_controller(Json v, const JsonPath& path, SceneIds& ids, ReferenceHolder& holder,
                     EvaluationCounts& counts, const hoststub::PluginManager& classes);

// The custom attributes (plug-in objects) that the optional "custAttribs" id list names; null entries stay null.
// With `uses`, each is a use of the scene's (a node's, a material's or a map's attribute).
std::vector<CustAttrib*> read_cust_attribs(const Fields& f, const SceneIds& ids, EvaluationCounts* uses = nullptr);

}  // namespace uvkhost
