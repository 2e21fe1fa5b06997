// IKivrel: what Kivrel's argument controllers offer beyond the host's Control, read by the exporter without
// linking to Kivrel. The operations follow Control's own virtual operations in the same table, in this order, so
// Kivrel and every reader must be built against the same host Control declaration. Index arguments outside
// 0 .. count-1 answer null, -1, an empty text or false, except that SetActiveIndex (negative: none) and
// SetArgValue throw std::out_of_range for them.
#pragma once

#include "host/control.h"

// The six controller classes; a reader recognises a Kivrel controller by its class id (both words).
inline constexpr Class_ID KIVREL_FLOAT_CLASS_ID{0x1b0625f8, 0x361664d0};
inline constexpr Class_ID KIVREL_POINT3_CLASS_ID{0x6a5a1cab, 0x6bd85e24};
inline constexpr Class_ID KIVREL_POSITION_CLASS_ID{0x3b161dd3, 0x1d9d3b2d};
inline constexpr Class_ID KIVREL_ROTATION_CLASS_ID{0x7a723e19, 0x0c697fdc};
inline constexpr Class_ID KIVREL_SCALE_CLASS_ID{0x3c9d7349, 0x733a0bf4};
inline constexpr Class_ID KIVREL_VISIBILITY_CLASS_ID{0x7c794ae7, 0x37f96760};

class IKivrel : public Control {
public:
    // The static sub-controller's value at time 0, in the controller's value type.
    virtual void GetStaticValue(void* value, GetSetMethod method) = 0;
    // Sets entry `index`'s sub-controller at t to an absolute value.
    virtual void SetArgValue(int index, TimeValue t, void* value) = 0;
    virtual void SetStaticMode(bool on) = 0;
    virtual bool IsStaticMode() = 0;
    virtual int GetControllerCount() = 0;
    virtual Control* GetController(int index) = 0;
    // The new entry's index (it becomes active), or -1 for a null controller.
    virtual int AppendController(Control* c) = 0;
    virtual int AppendNewController() = 0;
    virtual bool RemoveController(int index) = 0;
    // -1 when no entry is active.
    virtual int GetActiveIndex() = 0;
    virtual void SetActiveIndex(int index) = 0;
    virtual MSTR GetEntryName(int index) = 0;
    virtual int GetEntryArgument(int index) = 0;
    virtual bool SetEntryName(int index, const MSTR& name) = 0;
    virtual bool SetEntryArgument(int index, int argument) = 0;
    virtual void ActivateByCurrentArgument() = 0;
    virtual bool RemoveByCurrentArgument() = 0;
};
