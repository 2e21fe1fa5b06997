// Script values. A value converts itself to what a script function asks for (to_node, to_mtl, to_string, ...);
// a value of the wrong kind throws ConversionError. `undefined` converts to no node and no material (null).
// Values made with `new` belong to the script heap and are freed together by hoststub::collect_values, which the
// host runs after each script call; a function may return a fresh value or one of its arguments.
// Host user-interface thread only.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "host/node.h"

class HOSTSTUB_API Value {
public:
    Value();
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    virtual ~Value();

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // The kind's name as errors show it ("Integer", "String", ...).
    virtual const char* kind() const = 0;
    // The value as the host prints a result.
    virtual MSTR describe() const = 0;

    virtual INode* to_node();
    virtual Mtl* to_mtl();
    virtual MtlBase* to_mtlbase();
    virtual const MCHAR* to_string();
    virtual int to_int();
    virtual Control* to_controller();
};

class HOSTSTUB_API Integer : public Value {
public:
    explicit Integer(int value) : value_(value) {}
    // A script integer for a result.
    static Value* intern(int value);

    const char* kind() const override { return "Integer"; }
    MSTR describe() const override;
    int to_int() override { return value_; }

private:
    int value_;
};

class HOSTSTUB_API String : public Value {
public:
    explicit String(const MCHAR* text) : text_(text ? text : u"") {}

    const char* kind() const override { return "String"; }
    MSTR describe() const override { return text_; }
    const MCHAR* to_string() override { return text_.c_str(); }

private:
    MSTR text_;
};

// A scene node as a script sees it; a null node is a deleted one.
class HOSTSTUB_API NodeValue : public Value {
public:
    explicit NodeValue(INode* node) : node_(node) {}

    const char* kind() const override { return "Node"; }
    MSTR describe() const override;
    INode* to_node() override { return node_; }

private:
    INode* node_;
};

// A controller as a script sees it. The value holds a reference on it, so a controller a script made and dropped
// is deleted when the value is collected; one deleted elsewhere reads as null.
class HOSTSTUB_API MAXControl : public Value {
public:
    explicit MAXControl(Control* c, int flags = 0);
    ~MAXControl() override;
    // A script value for a result.
    static Value* intern(Control* c, int flags = 0) { return new MAXControl(c, flags); }

    const char* kind() const override { return "Controller"; }
    MSTR describe() const override;
    Control* to_controller() override;
    int flags() const { return flags_; }

private:
    class Hold;
    Hold* hold_;
    int flags_;
};

class HOSTSTUB_API MtlValue : public Value {
public:
    explicit MtlValue(Mtl* mtl) : mtl_(mtl) {}

    const char* kind() const override { return "Material"; }
    MSTR describe() const override;
    Mtl* to_mtl() override { return mtl_; }
    MtlBase* to_mtlbase() override { return mtl_; }

private:
    Mtl* mtl_;
};

class HOSTSTUB_API Undefined : public Value {
public:
    const char* kind() const override { return "undefined"; }
    MSTR describe() const override { return u"undefined"; }
    INode* to_node() override { return nullptr; }
    Mtl* to_mtl() override { return nullptr; }
    MtlBase* to_mtlbase() override { return nullptr; }
};

extern HOSTSTUB_API Undefined undefined;

// The host's script errors; what() is the text the host shows.
class HOSTSTUB_API ScriptError : public std::exception {
public:
    explicit ScriptError(std::string message) : message_(std::move(message)) {}
    ~ScriptError() override;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class HOSTSTUB_API ConversionError : public ScriptError {
public:
    ConversionError(const Value& value, const char* wanted);
    ~ConversionError() override;
};

class HOSTSTUB_API ArgCountError : public ScriptError {
public:
    ArgCountError(const MCHAR* function, int expected, int given);
    ~ArgCountError() override;

    const MSTR& function() const { return function_; }
    int expected() const { return expected_; }
    int given() const { return given_; }

private:
    MSTR function_;
    int expected_;
    int given_;
};

namespace hoststub {

// Frees every value of the script heap; the caller holds none of them afterwards.
HOSTSTUB_API void collect_values();
HOSTSTUB_API std::size_t live_values();

}  // namespace hoststub
