/*
 * Gives the host the fixed facts about the material attribute class and builds new attributes; a
 * single descriptor instance serves every request.
 */
#include "material_attrib_class_desc.h"

#include "material_attrib.h"
#include "pellmark_resources.h"
#include "plugin_instance.h"
#include "resource_ids.h"

// The loading flag is ignored, so loaded and new attributes start alike; the cast makes the
// returned pointer address the CustAttrib base.
void* MaterialAttribClassDesc::Create(BOOL) { return static_cast<CustAttrib*>(new MaterialAttrib); }

const MCHAR* MaterialAttribClassDesc::ClassName() { return loadPellmarkString(IDS_ATTRIB_CLASS_NAME); }

const MCHAR* MaterialAttribClassDesc::Category() { return loadPellmarkString(IDS_CATEGORY); }

SClass_ID MaterialAttribClassDesc::SuperClassID() { return CUST_ATTRIB_CLASS_ID; }

Class_ID MaterialAttribClassDesc::ClassID() { return MATERIAL_ATTRIB_CLASS_ID; }

HINSTANCE MaterialAttribClassDesc::HInstance() { return pluginInstance; }

MaterialAttribClassDesc* getMaterialAttribClassDesc() {
    static MaterialAttribClassDesc desc;
    return &desc;
}
