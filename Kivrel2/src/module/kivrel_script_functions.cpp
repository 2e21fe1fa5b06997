// Kivrel's script functions: the current argument, and controllers made or changed by script. Each checks its
// argument count first; a value that is not a controller (or an integer) raises the host's conversion error.
#include "host/script_function.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"

namespace {

// The controller a script value names when it is one of Kivrel's six kinds, else null.
Kivrel* kivrelOf(Value* value) {
    Control* c = value->to_controller();
    if (!c)
        return nullptr;
    for (const Class_ID& id : {KIVREL_FLOAT_CLASS_ID, KIVREL_POINT3_CLASS_ID, KIVREL_POSITION_CLASS_ID,
                               KIVREL_ROTATION_CLASS_ID, KIVREL_SCALE_CLASS_ID, KIVREL_VISIBILITY_CLASS_ID})
        if (c->ClassID() == id)
            return static_cast<Kivrel*>(c);
    return nullptr;
}

Value* activateCurrentArgument(Value** args, int count) {
    check_arg_count(u"ActivateCurrentArgument", 1, count);
    if (Kivrel* c = kivrelOf(args[0]))
        c->ActivateByCurrentArgument();
    return args[0];
}

// A new entry for the current argument, left inactive, with the time slider where it was: appending makes the
// new entry active and its argument (0) current, so the argument that was current is put back afterwards.
Value* appendCurrentArgument(Value** args, int count) {
    check_arg_count(u"AppendCurrentArgument", 1, count);
    if (Kivrel* c = kivrelOf(args[0])) {
        const int argument = kivrelManager().GetCurrentArgument();
        const int index = c->AppendNewController();
        if (index >= 0) {
            c->StoreEntryArgument(index, argument);
            kivrelManager().SetCurrentArgument(argument);
        }
    }
    return args[0];
}

Value* removeCurrentArgument(Value** args, int count) {
    check_arg_count(u"RemoveCurrentArgument", 1, count);
    if (Kivrel* c = kivrelOf(args[0]))
        c->RemoveByCurrentArgument();
    return args[0];
}

Value* setCurrentArgument(Value** args, int count) {
    check_arg_count(u"SetCurrentArgument", 1, count);
    kivrelManager().SetCurrentArgument(args[0]->to_int());
    return args[0];
}

// A new controller of that kind with its default static sub-controller and no entries.
template <class Controller>
Value* createController(const MCHAR* name, int count) {
    check_arg_count(name, 0, count);
    return MAXControl::intern(new Controller(FALSE), 0);
}

Primitive activateCurrentArgumentFn(u"ActivateCurrentArgument", activateCurrentArgument);
Primitive appendCurrentArgumentFn(u"AppendCurrentArgument", appendCurrentArgument);
Primitive removeCurrentArgumentFn(u"RemoveCurrentArgument", removeCurrentArgument);
Primitive setCurrentArgumentFn(u"SetCurrentArgument", setCurrentArgument);

Primitive createFloatKivrelFn(u"CreateFloatKivrel", [](Value**, int count) {
    return createController<FloatKivrelControl>(u"CreateFloatKivrel", count);
});
Primitive createPoint3KivrelFn(u"CreatePoint3Kivrel", [](Value**, int count) {
    return createController<Point3KivrelControl>(u"CreatePoint3Kivrel", count);
});
Primitive createPositionKivrelFn(u"CreatePositionKivrel", [](Value**, int count) {
    return createController<PositionKivrelControl>(u"CreatePositionKivrel", count);
});
Primitive createRotationKivrelFn(u"CreateRotationKivrel", [](Value**, int count) {
    return createController<RotationKivrelControl>(u"CreateRotationKivrel", count);
});
Primitive createScaleKivrelFn(u"CreateScaleKivrel", [](Value**, int count) {
    return createController<ScaleKivrelControl>(u"CreateScaleKivrel", count);
});
Primitive createVisibilityKivrelFn(u"CreateVisibilityKivrel", [](Value**, int count) {
    return createController<VisibilityKivrelControl>(u"CreateVisibilityKivrel", count);
});

}  // namespace
