/*
 * text walks the up_ chain to the root step, which it leaves out, and then appends the steps
 * outermost first, so JsonPath().field("nodes").item(0) gives "$.nodes[0]".
 */
#include "json_path.h"

#include <vector>

namespace uvkhost {

void JsonPath::append_field(std::string& out, std::string_view name) {
    out += '.';
    out += name;
}

void JsonPath::append_item(std::string& out, std::size_t index) {
    out += '[';
    out += std::to_string(index);
    out += ']';
}

std::string JsonPath::text() const {
    std::vector<const JsonPath*> steps;
    for (const JsonPath* step = this; step->up_; step = step->up_)
        steps.push_back(step);
    std::string out = "$";
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if ((*it)->isItem_)
            append_item(out, (*it)->index_);
        else
            append_field(out, (*it)->name_);
    }
    return out;
}

}  // namespace uvkhost
