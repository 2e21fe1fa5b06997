/*
 * Builds a material's uniforms from uniform texts. The default and texture texts are joined and
 * parsed straight into the material, while the user's text is parsed into a scratch list and
 * merged by name afterwards. Each parse gets a fresh handler list bound to the list being filled.
 */
#include "materials/attrib_uniforms.h"

#include "animated_properties_handler.h"
#include "errors/export_errors.h"
#include "materials/max_handler.h"
#include "materials/uniform_text.h"
#include "params_parser.h"
#include "properties_handler.h"

namespace {

// The handlers hold a reference to the target list, so that list must outlive the parse that uses
// them.
lu::HandlerList uniformHandlers(model::PropertyList& target, Mtl* host) {
    return {kx::Ptr<lu::FuncHandler>(new lu::PropertiesHandler(target)),
            kx::Ptr<lu::FuncHandler>(new lu::AnimatedPropertiesHandler(target)),
            kx::Ptr<lu::FuncHandler>(new MaxHandler(target, host))};
}

}  // namespace

void setupUniforms(Mtl* host, model::PropertiesSet& material, const std::string& defaultText,
                   const std::string& textureText, const std::string& userText) {
    std::string text;
    appendUniformText(text, defaultText);
    appendUniformText(text, textureText);
    // The default and texture texts are parsed before the user text so that the lookup below can
    // see their names.
    parseParams(text, uniformHandlers(material.uniforms, host));

    model::PropertyList user;
    parseParams(userText, uniformHandlers(user, host));
    std::string unknown;
    for (const model::Ref<model::IProperty>& property : user) {
        if (model::findProperty(material.uniforms, property->name)) {
            model::addProperty(material.uniforms, property);
        } else {
            // Example: rejected names a and b build the text 'a', 'b'.
            unknown += (unknown.empty() ? "'" : ", '") + property->name + "'";
        }
    }
    if (!unknown.empty()) {
        const std::string message =
            "The following uniforms: " + unknown + " are ivalid. Material: " + material.name + ".";
        logExportError("%s\tFile: %s:%d.", message.c_str(), __FILE__, __LINE__);
    }
}
