#include "scene/node_params.h"

#include "animated_properties_handler.h"
#include "scene/node_flag_handlers.h"
#include "properties_handler.h"
#include "settings/user_settings.h"

NodeParams::NodeParams() : smooth(smoothingDefault(UserSettings::instance().getSmoothNormals())) {}

lu::HandlerList makeNodeHandlers(NodeParams& params) {
    return {
        new lu::PropertiesHandler(params.properties), new lu::AnimatedPropertiesHandler(params.properties),
        new lu::ArrayHandler(params.arrays),          new NodeFlagHandler(params.type),
        new NormalSmoothFlagHandler(params.smooth),   new NoConnectorFlagHandler(params.noConnector),
        new DamageHandler(params.damageArgument),
    };
}
