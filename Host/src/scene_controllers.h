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

// How many controllers one evaluation of each entry read so far visits, and how deep it goes. A controller
// evaluates each of its references once per slot that holds it, so a graph that shares its sub-controllers grows
// with the number of its paths, not with its size: two slots holding the previous link, forty links deep, is 2^40
// evaluations. A plug-in controller evaluates its sub-controllers by recursion, so a long chain needs as much stack.
class EvaluationCounts {
public:
    // Far above any rig a user builds; an evaluation this large still takes milliseconds.
    static constexpr std::uint64_t bound = 1'000'000;
    // As deep as the file itself may nest. Evaluating and letting go of a chain this deep fits an 8 MiB stack, with
    // little to spare under the address sanitizer.
    static constexpr std::uint32_t depth_bound = 10'000;

    // Counts `object` from the counts of what it references (1 for an object the file did not give, one level
    // deep); a fault at `path` above either bound.
    void add(ReferenceTarget* object, const JsonPath& path);

private:
    struct Count {
        std::uint64_t visits;
        std::uint32_t depth;
    };
    absl::flat_hash_map<ReferenceTarget*, Count> counts_;
};

// The new object, held by `holder` and defined in `ids`.
void read_controller(Json v, const JsonPath& path, SceneIds& ids, ReferenceHolder& holder,
                     EvaluationCounts& counts, const hoststub::PluginManager& classes);

// The custom attributes (plug-in objects) that the optional "custAttribs" id list names; null entries stay null.
std::vector<CustAttrib*> read_cust_attribs(const Fields& f, const SceneIds& ids);

}  // namespace uvkhost
