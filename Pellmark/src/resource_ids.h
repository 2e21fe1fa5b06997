// Ids of the plug-in's strings, dialog templates and controls.
#pragma once

// Keys of the string table registered in pellmark_resources.cpp; an id added here also needs a row
// there.
enum StringId : unsigned {
    IDS_LIB_DESCRIPTION = 1,
    IDS_CATEGORY = 2,
    IDS_UTILITY_CLASS_NAME = 4,
    IDS_ATTRIB_CLASS_NAME = 5,
    IDS_ATTRIB_ROLLOUT_TITLE = 6,
};

enum DialogId : unsigned short {
    IDD_UTILITY_PANEL = 102,
    IDD_MATERIAL_ROLLOUT = 130,
};

enum ControlId : int {
    // Utility panel.
    IDC_MAKE_COOL = 1000,
    IDC_NO_GOOD = 1001,
    // Material rollout.
    IDC_SET_TO_MATERIALS = 1000,
    IDC_USER_UNIFORMS = 1010,
    IDC_OPACITY = 1027,
    IDC_DECAL = 1028,
    IDC_MATERIAL_GROUP = 1051,
    IDC_MATERIAL_LABEL = 1052,
    IDC_UNIFORMS_LABEL = 1058,
    IDC_OPACITY_LABEL = 1060,
    IDC_DECAL_LABEL = 1061,
    IDC_MISC_GROUP = 1062,
    IDC_DEFAULT_UNIFORMS_LABEL = 1070,
    IDC_DEFAULT_UNIFORMS = 1073,
    IDC_MATERIAL = 1075,
    IDC_SHOW_TEXTURE_UNIFORMS = 1076,
    IDC_Z_BIAS = 1078,
    IDC_SHADOW_CASTER = 1079,
    IDC_SHADOW_CASTER_ONLY = 1080,
};
