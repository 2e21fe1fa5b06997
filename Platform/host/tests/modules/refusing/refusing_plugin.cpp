// A plug-in module whose LibInit refuses; its script function must not outlive the failed load.
#include "host.h"
#include "host/testing/calls.h"

namespace {

Value* refused_cf(Value**, int) { return &undefined; }

Primitive refused_pf(u"RefusedFunction", refused_cf);

struct Witness {
    ~Witness() { hoststub::testing::note_call("refusing: statics destroyed"); }
} witness;

}  // namespace

ULONG LibVersion() { return 1; }
const MCHAR* LibDescription() { return u"Refusing"; }
int LibInit() { return FALSE; }
