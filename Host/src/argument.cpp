#include "argument.h"

#include <charconv>

#include "host/text.h"

namespace uvkhost {
namespace {

// A name found neither among the nodes nor among the materials.
class UnknownName : public String {
public:
    using String::String;

    INode* to_node() override { throw ScriptError("no node named " + quoted() + " in the scene"); }
    Mtl* to_mtl() override { throw ScriptError("no material named " + quoted() + " in the scene"); }
    MtlBase* to_mtlbase() override { return to_mtl(); }

private:
    std::string quoted() const { return "\"" + hoststub::to_utf8(describe()) + "\""; }
};

}  // namespace

Value* argument(const std::string& text, const hoststub::Scene& scene) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size())
        return new Integer(number);
    if (text == "undefined")
        return &undefined;
    const MSTR name = hoststub::from_utf8(text);
    if (INode* node = scene.find_node(name))
        return new NodeValue(node);
    if (Mtl* mtl = scene.find_material(name))
        return new MtlValue(mtl);
    return new UnknownName(name.c_str());
}

}  // namespace uvkhost
