// writeParams: parsed properties and named arrays back to user-defined text, appended to `out`, one assignment
// a line ("\r\n" before each). Properties come in list order in their own text form; arrays after them, by
// name, as name = array(v,...) with "%f" values. A name that is not a plain Lua identifier is written as a
// quoted key (["a b"] = ...), so every name and string value parses back to itself.
#pragma once

#include <string>

#include "array_handler.h"
#include "property_list.h"

void writeParams(const model::PropertyList& properties, const lu::NamedArrays& arrays, std::string& out);
