// Utility plug-ins (super class UTILITY_CLASS_ID): shown in the host's utility panel between BeginEditParams and
// EndEditParams, where they usually add a rollup page (Interface::AddRollupPage).
#pragma once

#include "host/types.h"

class Interface;

// The utility panel as its utility sees it.
class HOSTSTUB_API IUtil {
public:
    virtual ~IUtil() = default;
    virtual void CloseUtility() {}
};

class HOSTSTUB_API UtilityObj {
public:
    virtual ~UtilityObj() = default;
    virtual void BeginEditParams(Interface* ip, IUtil* iu) = 0;
    virtual void EndEditParams(Interface* ip, IUtil* iu) = 0;
    virtual void SelectionSetChanged(Interface*, IUtil*) {}
    virtual void DeleteThis() = 0;
};
