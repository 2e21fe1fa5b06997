#include "host/script_value.h"

#include <cstdio>
#include <new>
#include <unordered_set>

#include "host/control.h"
#include "host/text.h"

namespace {

struct Heap {
    std::unordered_set<Value*> live;
    // The block that operator new handed out last, until its Value constructor claims it.
    char* pending = nullptr;
    std::size_t pendingSize = 0;
};

Heap& heap() {
    static Heap h;
    return h;
}

}  // namespace

Undefined undefined;

void* Value::operator new(std::size_t size) {
    void* p = ::operator new(size);
    heap().pending = static_cast<char*>(p);
    heap().pendingSize = size;
    return p;
}

void Value::operator delete(void* p) { ::operator delete(p); }

Value::Value() {
    // Only a value made by `new` lies inside the block just handed out.
    auto& h = heap();
    const char* self = reinterpret_cast<const char*>(this);
    if (h.pending && self >= h.pending && self < h.pending + h.pendingSize) {
        h.live.insert(this);
        h.pending = nullptr;
    }
}

Value::~Value() { heap().live.erase(this); }

INode* Value::to_node() { throw ConversionError(*this, "Node"); }
Mtl* Value::to_mtl() { throw ConversionError(*this, "Material"); }
MtlBase* Value::to_mtlbase() { throw ConversionError(*this, "Material"); }
const MCHAR* Value::to_string() { throw ConversionError(*this, "String"); }
int Value::to_int() { throw ConversionError(*this, "Integer"); }
Control* Value::to_controller() { throw ConversionError(*this, "Controller"); }

Value* Integer::intern(int value) { return new Integer(value); }

MSTR Integer::describe() const {
    const std::string text = std::to_string(value_);
    return MSTR(text.begin(), text.end());
}

MSTR NodeValue::describe() const { return node_ ? u"$" + MSTR(node_->GetName()) : u"<deleted node>"; }

class MAXControl::Hold : public ReferenceMaker {
public:
    explicit Hold(Control* c) {
        if (c)
            ReplaceReference(0, c);
    }
    ~Hold() override { DeleteAllRefs(); }

    Control* control() const { return control_; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? control_ : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0)
            control_ = static_cast<Control*>(target);
    }

private:
    Control* control_ = nullptr;
};

MAXControl::MAXControl(Control* c, int flags) : hold_(new Hold(c)), flags_(flags) {}

MAXControl::~MAXControl() { delete hold_; }

Control* MAXControl::to_controller() { return hold_->control(); }

MSTR MAXControl::describe() const {
    MSTR name;
    if (Control* c = hold_->control())
        c->GetClassName(name);
    return u"Controller:" + name;
}

MSTR MtlValue::describe() const { return mtl_ ? mtl_->GetName() : u"<deleted material>"; }

ScriptError::~ScriptError() = default;

ConversionError::ConversionError(const Value& value, const char* wanted)
    : ScriptError("Unable to convert: " + hoststub::to_utf8(value.describe()) + " to type: " + wanted) {}

ConversionError::~ConversionError() = default;

ArgCountError::ArgCountError(const MCHAR* function, int expected, int given)
    : ScriptError("Wrong number of arguments in call to " + hoststub::to_utf8(function ? function : u"") +
                  ": expected " + std::to_string(expected) + ", got " + std::to_string(given)),
      function_(function ? function : u""),
      expected_(expected),
      given_(given) {}

ArgCountError::~ArgCountError() = default;

namespace hoststub {

void collect_values() {
    auto& live = heap().live;
    while (!live.empty())
        delete *live.begin();  // the destructor takes it out of the set
}

std::size_t live_values() { return heap().live.size(); }

}  // namespace hoststub
