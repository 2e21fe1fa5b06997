// The host's track-view pick dialog (Interface::TrackViewPickMultiDlg): the user picks objects of the scene
// that a filter accepts. Tests script the user's picks (host/testing/panels.h).
#pragma once

#include <vector>

#include "host/types.h"

class Animatable;
class ReferenceTarget;

struct TrackViewPick {
    ReferenceTarget* anim = nullptr;
    ReferenceTarget* client = nullptr;
    int subNum = 0;
};

class HOSTSTUB_API TrackViewFilter {
public:
    virtual ~TrackViewFilter() = default;
    // Whether `anim` is offered to the user.
    virtual BOOL proc(Animatable* anim, Animatable* client, int subNumber) = 0;
};
