// hoststub::PluginManager: loads plug-in modules as the host does at start-up and keeps their class descriptors.
// A module's instance handle (given to DllMain) is its load address, as the Win32 stand-in's module functions
// expect. Loading fails, leaving nothing
// loaded, when the module cannot be opened, lacks LibDescription or LibVersion, or its LibInit answers 0.
// Modules unload in reverse load order, after the global utilities stop and the script heap is collected. Host user-interface thread only.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/class_desc.h"

class GUP;
class ReferenceTarget;

namespace hoststub {

class HOSTSTUB_API PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~PluginError() override;
};

struct PluginModule {
    std::string path;
    HINSTANCE instance = nullptr;
    void* loaderHandle = nullptr;
    ULONG version = 0;
    MSTR description;
    std::vector<ClassDesc*> classes;  // the non-null descriptors, in index order
};

class HOSTSTUB_API PluginManager {
public:
    PluginManager() = default;
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Throws PluginError with the module's path and the reason.
    const PluginModule& load(const std::string& path);
    // Loads every "*.so" file of the folder in name order. A module that fails is skipped; the messages are
    // returned. A folder that cannot be read throws PluginError.
    std::vector<std::string> load_folder(const std::string& folder);
    // Stops the global utilities, then unloads every module.
    void unload_all();

    // Creates and starts every loaded global utility plug-in (super class GUP_CLASS_ID) in load order, as the host
    // does when it runs with its user interface; keeps those whose Start answers GUPRESULT_KEEP and deletes the
    // others. Until stop_global_utilities, a second call starts nothing.
    void start_global_utilities();
    // Stops the kept global utilities in reverse order and deletes them.
    void stop_global_utilities();

    const std::vector<PluginModule>& modules() const { return modules_; }
    // The descriptor of that class, or null.
    ClassDesc* find_class(SClass_ID sid, Class_ID cid) const;
    // A new object of that class from its descriptor (not loading), or null for an unknown class.
    void* create(SClass_ID sid, Class_ID cid) const;
    // A new reference target as the host makes it on demand or, with `loading`, when it opens a scene: one of the
    // host's own classes (host/host_classes.h), else from a loaded module's descriptor. Null for an unknown class
    // or a super class whose objects are not reference targets.
    ReferenceTarget* create_object(SClass_ID sid, Class_ID cid, BOOL loading = FALSE) const;

private:
    std::vector<PluginModule> modules_;
    std::vector<GUP*> utilities_;
    bool utilitiesStarted_ = false;
};

}  // namespace hoststub
