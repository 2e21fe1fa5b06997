// Test fixture for parses of user-defined text: a configuration folder on a temporary drive holding the given
// auxiliary script, the host pointed at it, and afterwards the parser's Lua state closed, the host and the
// export error list put back, so every test starts without a state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "errors/export_errors.h"
#include "kx/exception.h"
#include "params_parser.h"
#include "recording_handler.h"
#include "host/interface.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "params_lua_wrapper.h"
#include "win32/testing/files.h"
#include "win32/testing/time.h"

// Functions a scene's script typically offers: each returns its type word and its values.
inline constexpr const char* kTypicalAuxScript = R"lua(
function vec2(x, y) return {"vec2", x, y} end
function vec3(x, y, z) return {"vec3", x, y, z} end
function vec4(x, y, z, w) return {"vec4", x, y, z, w} end
function uint(v) return {"uint", v} end
function array(...) return {"array", ...} end
function argument(a) return {"argument", a} end
function anim(...) return {"anim", ...} end
function animation(number, ...)
    local t = {"animation", number, ...}
    local first = select(2, ...)
    if type(first) == "table" then t[1] = "animation_" .. first[1] end
    return t
end
)lua";

// The typical functions, and start(), which counts the texts that call it.
inline const std::string kCountingAuxScript = std::string(kTypicalAuxScript) + R"lua(
started = 0
function start() started = started + 1 return 0 end
function startedTexts() return started end
)lua";

// How many texts have called start() of kCountingAuxScript in the parser's state.
inline int startedTexts() {
    kx::Ptr<RecordingHandler> recorder(new RecordingHandler);
    parseParams("n = startedTexts()", {recorder});
    return std::stoi(recorder->fields.at("n").at(1));
}

// While it lives the performance counter and the processor time a thread took stand still, so only their work
// can stop user texts, and a loop the work misses shows as a test that never ends. They run again afterwards.
class FrozenClock {
public:
    FrozenClock() { win32stub::testing::use_fake_clock(); }
    ~FrozenClock() { win32stub::testing::use_real_clock(); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
};

// Inside a frozen clock: texts may call jump(), offered to them among the auxiliary functions of the parser's
// state, which moves the clock an hour on while jumps are on: a machine that gave the processor to other programs
// for that long; jump(ticks) moves it that many ticks of 100 ns: a machine on which the step beside it takes that
// long. The clock stands still again afterwards.
class JumpingClock {
public:
    JumpingClock() {
        win32stub::testing::use_fake_clock();
        jumps_ = false;
    }
    ~JumpingClock() {
        jumps_ = false;
        win32stub::testing::use_fake_clock();
    }
    JumpingClock(const JumpingClock&) = delete;
    JumpingClock& operator=(const JumpingClock&) = delete;

    // Needs an auxiliary script, whose functions texts see.
    void offerJump() {
        lua_State* L = paramsLuaWrapper()();
        lua_rawgeti(L, LUA_REGISTRYINDEX, paramsLuaWrapper().auxFunctions());
        lua_pushcfunction(L, jump);
        lua_setfield(L, -2, "jump");
        lua_pop(L, 1);
    }
    void setJumps(bool on) { jumps_ = on; }

private:
    static int jump(lua_State* L) {
        if (jumps_)
            win32stub::testing::advance_fake_clock(static_cast<LONGLONG>(luaL_optnumber(L, 1, 3600.0 * 10'000'000)));
        return 0;
    }
    static inline bool jumps_ = false;
};

// A text whose string.rep calls each make pieces of 8 KiB and a whole of 16 KiB that the state already holds, after
// keeping `count` strings of 8 KiB that differ from the pieces only in bytes the string table's hash does not read
// (so all share the pieces' chain and length) or, `inChain` false, in bytes it reads. `step` runs beside each call.
// Each string is made, and each call made, from a small function of its own, the call's result dropped, so no long
// string stays in a register of the loop.
inline std::string textRepeatingPieces(int count, bool inChain, int calls, const std::string& step = "") {
    const std::string variant =
        inChain ? "local c = string.char(97 + i % 26, 97 + math.floor(i / 26) % 26, 97 + math.floor(i / 676)) "
                  "kept[i] = rep('x', 8184) .. c .. rep('x', 5)"
                : "local a, b, c = string.char(97 + i % 26), string.char(97 + math.floor(i / 26) % 26), "
                  "string.char(97 + math.floor(i / 676)) "
                  "kept[i] = rep('x', 7677) .. a .. rep('x', 256) .. b .. rep('x', 256) .. c";
    return "a = (function() local rep, kept = string.rep, {} local function again() rep('x', 16384) end "
           "local function keep(i) " + variant + " end "
           "local pieces = (function() return {rep('x', 8192), rep('x', 16384)} end)() for i = 1, " +
           std::to_string(count) + " do keep(i) end for i = 1, " + std::to_string(calls) + " do again() " + step +
           " end return #kept end)()";
}

// A text of `count` fields p0 = vec3(0.25, -0.5, 0.75), p1 = vec3(0.25, -1.5, 0.75), ...
inline std::string vec3Fields(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", p" : "p") + std::to_string(i) + " = vec3(0.25, -" + std::to_string(i) + ".5, 0.75)";
    return text;
}

// Every user text a test runs runs on a frozen clock.
class UserTextTest : public ::testing::Test {
public:
    using Fields = std::map<std::string, std::vector<std::string>>;

protected:
    FrozenClock clock_;
    void SetUp() override { useAuxScript(kTypicalAuxScript); }
    void TearDown() override {
        paramsLuaWrapper().close();
        hoststub::testing::reset_host();
        exportErrorList().clear();
        drive_.reset();
    }

    // Replaces the script (nullptr: none) and closes the state so the next parse loads it.
    void useAuxScript(const char* script) {
        paramsLuaWrapper().close();
        drive_.reset();
        drive_ = std::make_unique<win32stub::testing::TempDrive>('U');
        if (script)
            drive_->write("cfg/aux_func.lua", script);
        else
            drive_->write("cfg/placeholder", "");
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
    }
    // The fields a text gives, as one handler that takes every type word records them.
    static Fields parse(const std::string& text) {
        kx::Ptr<RecordingHandler> recorder(new RecordingHandler);
        parseParams(text, {recorder});
        return recorder->fields;
    }
    // The message of the parse's kx::ExtException, or "no error".
    static std::string parseError(const std::string& text) {
        try {
            parse(text);
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "no error";
    }

    std::string auxScriptPath() const { return drive_->path("cfg") + "/aux_func.lua"; }

    std::unique_ptr<win32stub::testing::TempDrive> drive_;
};
