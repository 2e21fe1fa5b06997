/*
 * Maps vertex attribute ids to their names.
 */
#include "vertex_semantic.h"

namespace model {

const char* getSemanticName(std::uint32_t semantic) {
    static const char* const kNames[kVertexSemanticCount] = {
        "POSITION0",  "NORMAL0",    "TANGENT0",   "BINORMAL0",  "TEXCOORD0",  "TEXCOORD1",  "TEXCOORD2",
        "TEXCOORD3",  "TEXCOORD4",  "TEXCOORD5",  "TEXCOORD6",  "TEXCOORD7",  "TEXCOORD8",  "TEXCOORD9",
        "TEXCOORD10", "TEXCOORD11", "TEXCOORD12", "TEXCOORD13", "TEXCOORD14", "TEXCOORD15", "COLOR0",
        "COLOR1",     "POSITION1",  "NORMAL1",    "TANGENT1",   "BINORMAL1",  "COLOR2"};
    // Ids index the table directly, so 20 gives "COLOR0"; an id of 27 or more gives
    // "UnknownSemantic".
    return semantic < kVertexSemanticCount ? kNames[semantic] : "UnknownSemantic";
}

}  // namespace model
