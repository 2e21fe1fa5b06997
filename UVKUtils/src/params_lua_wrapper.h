// ParamsLuaWrapper: the exporter's Lua state for user-defined texts, one per process (paramsLuaWrapper()), made
// on first use and closed at process exit. Making it loads "aux_func.lua" from the host's plug-in configuration
// folder, whose functions user texts call; when that script is missing or fails, the failure is reported once to
// the export error list ("Can't load file: ...") and texts run without its functions.
// Host user-interface thread only; one parse at a time.
#pragma once

#include "kxvfs/lua/kx_lua.h"
#include "parsed_text_cache.h"
#include "user_text_budget.h"

class ParamsLuaWrapper {
public:
    ParamsLuaWrapper() = default;
    ~ParamsLuaWrapper();
    ParamsLuaWrapper(const ParamsLuaWrapper&) = delete;
    ParamsLuaWrapper& operator=(const ParamsLuaWrapper&) = delete;

    // The state, made and prepared on the first call; never null.
    lua_State* operator()();
    // Registry reference of the table of the auxiliary script's functions; LUA_NOREF while there is none.
    int auxFunctions() const { return auxFunctionsRef_; }
    bool hasState() const { return state_ != nullptr; }
    // Closes the state and empties its cache; the next call makes and prepares a new one.
    void close();
    ParsedTextCache& parsedTexts() { return parsedTexts_; }

    // What the user texts of one export may do together beyond each text's own work (which grows with its length):
    // a pool of a few calls' whole bound, for the few texts whose loops or auxiliary functions do more than their
    // length pays for, growing by a small share as each text runs, so a scene of any number of real texts never
    // runs out, while what endless texts cost stays in proportion to the file. Counted in work, not time, so an
    // export's texts fail or pass alike run to run.
    static constexpr double kExportWork = 3 * lu::sandbox::kCallWork;
    static constexpr double kWorkPerText = lu::sandbox::kTextBaseWork;
    // The texts parsed from startExport to endExport are one export's: they share that work, and nothing kept
    // from earlier texts is reused, so each export runs every text it meets. Outside an export each text has its
    // own bound alone.
    void startExport();
    void endExport() { textWork_ = {}; }
    // What the texts parsed now draw their work from.
    lu::sandbox::SharedWork& textWork() { return textWork_; }

private:
    void loadAuxScript();

    lua_State* state_ = nullptr;
    int auxFunctionsRef_ = LUA_NOREF;
    ParsedTextCache parsedTexts_;
    lu::sandbox::SharedWork textWork_;
};

ParamsLuaWrapper& paramsLuaWrapper();

// The user texts parsed while it lives are those of one export.
class ExportUserTexts {
public:
    ExportUserTexts() { paramsLuaWrapper().startExport(); }
    ~ExportUserTexts() { paramsLuaWrapper().endExport(); }
    ExportUserTexts(const ExportUserTexts&) = delete;
    ExportUserTexts& operator=(const ExportUserTexts&) = delete;
};

// Empties the state's stack.
void clearLuaStack(ParamsLuaWrapper& wrapper);
