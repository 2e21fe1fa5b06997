// The host stand-in: what the plug-ins call of the host, written for this system. Plug-in code includes this
// header (or one of host/*.h); the hoststub namespace and host/testing hold what only the stand-in host program
// and tests use.
#pragma once

#include "host/animatable.h"
#include "host/class_desc.h"
#include "host/cust_attrib.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/math.h"
#include "host/mesh.h"
#include "host/mtl.h"
#include "host/node.h"
#include "host/notify.h"
#include "host/object.h"
#include "host/param_block.h"
#include "host/plugin_entry.h"
#include "host/reference.h"
#include "host/save_load.h"
#include "host/script_function.h"
#include "host/script_value.h"
#include "host/shape.h"
#include "host/skin.h"
#include "host/std_mat.h"
#include "host/texmap.h"
#include "host/tri_object.h"
#include "host/time.h"
#include "host/types.h"
