/*
 * Factories for the objects that graph_plugin.cpp's descriptors create.
 */
#pragma once

#include "kivrel/IKivrel.h"
#include "pellmark/IMaterialAttrib.h"

Control* make_two_entry_kivrel();
CustAttrib* make_fixed_attrib();
