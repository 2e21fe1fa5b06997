/*
 * Loads plug-in shared libraries with dlopen and calls their exported entry points in a fixed
 * order: DllMain attach, LibVersion, LibNumberClasses with LibClassDesc, LibDescription and
 * LibInit, logging each call. A failure after attach detaches and closes the library and is thrown
 * as PluginError. The loaded modules' class descriptors serve lookups, object creation and global
 * utilities. Utilities start at most once and stop in reverse order. unload_all, which the
 * destructor runs, stops the utilities, collects values, then closes modules newest first.
 */
#include "host/plugin_manager.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "host/gup.h"
#include "host/host_classes.h"
#include "host/plugin_entry.h"
#include "host/script_value.h"
#include "hoststub_log.h"

namespace hoststub {
namespace {

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);
using LibDescriptionFn = const MCHAR* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int);
using LibVersionFn = ULONG (*)();
using LibInitFn = int (*)();

template <class Fn>
Fn entry(void* handle, const char* name) {
    // Returns null when the symbol is absent, and callers skip optional entry points that are
    // absent.
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

void detach_and_close(void* handle, HINSTANCE instance) {
    if (auto dllMain = entry<DllMainFn>(handle, "DllMain")) {
        recordf("DllMain(%u)", unsigned(DLL_PROCESS_DETACH));
        dllMain(instance, DLL_PROCESS_DETACH, nullptr);
    }
    dlclose(handle);
}

// The load address of the module that holds `symbol`.
HINSTANCE load_address(const void* symbol) {
    Dl_info info{};
    // dli_fbase is the address where the library is mapped, and it serves as the module's
    // HINSTANCE.
    return dladdr(symbol, &info) ? static_cast<HINSTANCE>(info.dli_fbase) : nullptr;
}

}  // namespace

PluginError::~PluginError() = default;

PluginManager::~PluginManager() { unload_all(); }

const PluginModule& PluginManager::load(const std::string& path) {
    // RTLD_NOW resolves every symbol while loading, so unresolved imports fail here; RTLD_LOCAL
    // keeps the plug-in's symbols out of global lookup.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw PluginError(path + ": cannot load: " + (why ? why : "unknown error"));
    }
    const auto description = entry<LibDescriptionFn>(handle, "LibDescription");
    const auto version = entry<LibVersionFn>(handle, "LibVersion");
    if (!description || !version) {
        // Closed without a DllMain detach because attach has not run yet.
        dlclose(handle);
        throw PluginError(path + ": not a plug-in (LibDescription or LibVersion missing)");
    }

    PluginModule module;
    module.path = path;
    module.instance = load_address(reinterpret_cast<const void*>(version));
    module.loaderHandle = handle;
    // Detaches and closes before building the error, so a failure after this point leaves no
    // library open; the caller throws the returned error.
    auto fail = [&](const std::string& why) -> PluginError {
        detach_and_close(handle, module.instance);
        return PluginError(path + ": " + why);
    };
    if (auto dllMain = entry<DllMainFn>(handle, "DllMain")) {
        recordf("DllMain(%u)", unsigned(DLL_PROCESS_ATTACH));
        if (!dllMain(module.instance, DLL_PROCESS_ATTACH, nullptr))
            throw fail("DllMain refused to attach");
    }
    record("LibVersion");
    module.version = version();
    const auto count = entry<LibNumberClassesFn>(handle, "LibNumberClasses");
    const auto classDesc = entry<LibClassDescFn>(handle, "LibClassDesc");
    // Without both entry points, the module loads with no classes.
    if (count && classDesc) {
        record("LibNumberClasses");
        const int n = count();
        for (int i = 0; i < n; ++i) {
            recordf("LibClassDesc(%d)", i);
            // Null descriptors are skipped, so indices in module.classes can differ from the
            // LibClassDesc indices.
            if (ClassDesc* cd = classDesc(i))
                module.classes.push_back(cd);
        }
    }
    record("LibDescription");
    const MCHAR* text = description();
    module.description = text ? text : u"";
    if (auto init = entry<LibInitFn>(handle, "LibInit")) {
        record("LibInit");
        if (!init())
            throw fail("LibInit failed");
    }
    modules_.push_back(std::move(module));
    // The reference points into modules_, and unloading the module invalidates it.
    return modules_.back();
}

std::vector<std::string> PluginManager::load_folder(const std::string& folder) {
    std::error_code error;
    std::vector<std::string> paths;
    // Iteration errors go into error instead of throwing, and only regular files ending in .so are
    // taken.
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.path().extension() == ".so" && item.is_regular_file())
            paths.push_back(item.path().string());
    if (error)
        throw PluginError(folder + ": cannot read the plug-in folder: " + error.message());
    // Sorted so that load order, and with it which duplicate class wins, does not depend on
    // directory order.
    std::sort(paths.begin(), paths.end());
    // One failing plug-in does not stop the rest, and each failure's message is returned.
    std::vector<std::string> failures;
    for (const auto& path : paths) {
        try {
            load(path);
        } catch (const PluginError& e) {
            failures.push_back(e.what());
        }
    }
    return failures;
}

void PluginManager::start_global_utilities() {
    // Later calls start nothing until stop_global_utilities clears the flag.
    if (utilitiesStarted_)
        return;
    utilitiesStarted_ = true;
    for (const auto& module : modules_)
        for (ClassDesc* cd : module.classes) {
            if (cd->SuperClassID() != GUP_CLASS_ID)
                continue;
            auto* utility = static_cast<GUP*>(cd->Create(FALSE));
            if (!utility)
                continue;
            // Only utilities that answer GUPRESULT_KEEP are kept, and the rest are deleted at
            // once.
            if (utility->Start() == GUPRESULT_KEEP)
                utilities_.push_back(utility);
            else
                utility->DeleteThis();
        }
}

void PluginManager::stop_global_utilities() {
    // Stopped newest first, the reverse of the order they started in.
    while (!utilities_.empty()) {
        GUP* utility = utilities_.back();
        utilities_.pop_back();
        utility->Stop();
        utility->DeleteThis();
    }
    utilitiesStarted_ = false;
}

void PluginManager::unload_all() {
    stop_global_utilities();
    // Values may be of a module's own classes: free them while their code is still there.
    collect_values();
    while (!modules_.empty()) {
        // Closed newest first, so a module loaded later is gone before the ones loaded before it.
        const PluginModule module = std::move(modules_.back());
        modules_.pop_back();
        detach_and_close(module.loaderHandle, module.instance);
    }
}

ClassDesc* PluginManager::find_class(SClass_ID sid, Class_ID cid) const {
    // When two modules declare the same class, the first in load order wins.
    for (const auto& module : modules_)
        for (ClassDesc* cd : module.classes)
            if (cd->SuperClassID() == sid && cd->ClassID() == cid)
                return cd;
    return nullptr;
}

void* PluginManager::create(SClass_ID sid, Class_ID cid) const {
    ClassDesc* cd = find_class(sid, cid);
    return cd ? cd->Create(FALSE) : nullptr;
}

ReferenceTarget* PluginManager::create_object(SClass_ID sid, Class_ID cid, BOOL loading) const {
    // Any other super class gives null without consulting host classes or descriptors.
    if (!is_reference_target_class(sid))
        return nullptr;
    // Host classes are tried before plug-in descriptors.
    if (ReferenceTarget* own = create_host_object(sid, cid, loading))
        return own;
    ClassDesc* cd = find_class(sid, cid);
    recordf("Create(%#x,%#x,%#x,%d)", unsigned(sid), unsigned(cid.PartA()), unsigned(cid.PartB()), loading);
    // Descriptors of these super classes hand out their objects through single inheritance from the base.
    return cd ? static_cast<ReferenceTarget*>(cd->Create(loading)) : nullptr;
}

}  // namespace hoststub
