// The exporter's script functions, registered with the host by name when the module loads:
//   ExportToUVK(path)      runs a whole export to that path, as the Export command does; always the integer 1.
//   SetNodeType(node, type) rewrites the node's user-defined text so that TYPE holds `type`: the text is parsed
//                          with the general property handlers and written back, so fields they do not take
//                          (the node flags, comments, anything unparsed) are dropped. 1 when rewritten; 0, and
//                          the node unchanged, for no node, an empty text or one that does not parse.
// Both throw the host's ArgCountError for another number of arguments. Host user-interface thread only.
#pragma once

#include "host.h"

Value* ExportToUVK_cf(Value** args, int count);
Value* SetNodeType_cf(Value** args, int count);
