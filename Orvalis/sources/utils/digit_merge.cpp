/*
 * Decides whether digits can merge. There must be 1 to kMaxDigits digits with a matching record
 * count, and the first digit's material must be a property set without COLOR1. Every digit needs
 * exactly one part on the first digit's control node, the same material pointer and the same index
 * kind.
 */
#include "utils/digit_merge.h"

namespace model {

bool canMergeDigits(const kx::vector<Ref<RenderNode>>& digits, const kx::vector<NumberDigit>& records) {
    if (digits.empty() || digits.size() > kMaxDigits || records.size() != digits.size())
        return false;
    const RenderNode& first = *digits[0];
    const Node* control = first.parts.front().controlNode.get();
    const auto* material = dynamic_cast<const PropertiesSet*>(first.material.get());
    if (!material || material->vertexFormat[Color1] != 0)
        return false;
    for (const Ref<RenderNode>& digit : digits) {
        if (digit->parts.size() != 1 || digit->parts[0].controlNode.get() != control ||
            digit->material != first.material || digit->indexData.kind != first.indexData.kind)
            return false;
    }
    return true;
}

}  // namespace model
