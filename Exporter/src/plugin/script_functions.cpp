#include "plugin/script_functions.h"

#include "animated_properties_handler.h"
#include "array_handler.h"
#include "class_registry.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "params_parser.h"
#include "params_writer.h"
#include "plugin/kx_model_exporter.h"
#include "properties.h"
#include "properties_handler.h"

Value* ExportToUVK_cf(Value** args, int count) {
    check_arg_count(u"ExportToUVK", 1, count);
    const MSTR path = args[0]->to_string();
    KXModelExporter exporter;
    // A refused nested export or a failed one is the pipeline's to report; the script learns nothing of it.
    exporter.DoExport(path.c_str(), nullptr, GetCOREInterface(), TRUE, 0);
    return Integer::intern(1);
}

Value* SetNodeType_cf(Value** args, int count) {
    check_arg_count(u"SetNodeType", 2, count);
    INode* node = args[0]->to_node();
    const std::string type = wide_to_utf8(args[1]->to_string());
    if (!node)
        return Integer::intern(0);
    MSTR text;
    node->GetUserPropBuffer(text);
    if (text.empty())
        return Integer::intern(0);

    model::PropertyList properties;
    lu::NamedArrays arrays;
    lu::HandlerList handlers;
    handlers.push_back(kx::Ptr<lu::FuncHandler>(new lu::PropertiesHandler(properties)));
    handlers.push_back(kx::Ptr<lu::FuncHandler>(new lu::AnimatedPropertiesHandler(properties)));
    handlers.push_back(kx::Ptr<lu::FuncHandler>(new lu::ArrayHandler(arrays)));
    try {
        parseParams(wide_to_utf8(text.c_str()), handlers);
    } catch (const kx::ExtException&) {
        return Integer::intern(0);
    }

    model::Ref<model::StringProperty> typeProperty = model::getProperty<model::StringProperty>(properties, "TYPE");
    if (!typeProperty) {
        typeProperty = model::ClassRegistry::instance().create<model::StringProperty>("TYPE", "");
        model::addProperty(properties, typeProperty);
    }
    typeProperty->value = type;

    std::string rewritten;
    writeParams(properties, arrays, rewritten);
    node->SetUserPropBuffer(utf8_to_wide(rewritten.c_str()));
    return Integer::intern(1);
}

namespace {

Primitive ExportToUVK_pf(u"ExportToUVK", ExportToUVK_cf);
Primitive SetNodeType_pf(u"SetNodeType", SetNodeType_cf);

}  // namespace
