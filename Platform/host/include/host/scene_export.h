// Scene exporters: the plug-in base class the host's Export command drives. The host makes the exporter through
// its class descriptor (super class SCENE_EXPORT_CLASS_ID), picks it by the extensions it names, calls DoExport
// once on the user-interface thread and deletes it. Texts returned stay owned by the exporter.
#pragma once

#include "host/interface.h"

// DoExport's options: only the selected nodes are to be exported.
inline constexpr DWORD SCENE_EXPORT_SELECTED = 0x1;

// What the host hands an exporter beside its core interface; exporters of this system read the scene through
// Interface and only pass it along.
class HOSTSTUB_API ExpInterface {
public:
    virtual ~ExpInterface();
};

class HOSTSTUB_API SceneExport {
public:
    virtual ~SceneExport();

    // Extensions without the dot, 0 <= n < ExtCount().
    virtual int ExtCount() = 0;
    virtual const MCHAR* Ext(int n) = 0;
    virtual const MCHAR* LongDesc() = 0;
    virtual const MCHAR* ShortDesc() = 0;
    virtual const MCHAR* AuthorName() = 0;
    virtual const MCHAR* CopyrightMessage() = 0;
    virtual const MCHAR* OtherMessage1() = 0;
    virtual const MCHAR* OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual void ShowAbout(HWND hWnd) = 0;
    // Writes the scene to `name` (drive form). Non-zero when the export ran, 0 when it refused to start.
    virtual int DoExport(const MCHAR* name, ExpInterface* ei, Interface* i, BOOL suppressPrompts = FALSE,
                         DWORD options = 0) = 0;
    virtual BOOL SupportsOptions(int ext, DWORD options);
};
