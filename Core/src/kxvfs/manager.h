// kxvfs::Manager: the virtual file system. Sources are mounted under mount points by drivers that the registered
// factories make; an index maps every file path under the mounts to the drivers that provide it (the front one
// serves reads) and keeps every directory ever seen. Mount ids come from one process-wide counter (first 1).
// Every operation holds the one lock for its work on the mounts and indexes, so any thread may call; factories,
// driver calls and callbacks run under it (the whole-file read runs the driver's read outside it). Index and
// directory iteration orders are the hash map's, not a promise. Failures: -1, null or false, logged at ERROR under
// "KXCORESTATIC" unless silent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "kx/buffer.h"
#include "kx/critical_section.h"
#include "kxvfs/Drivers/driver.h"
#include "kxvfs/file_stat.h"
#include "kxvfs/owning_reader.h"
#include "kxvfs/vfs.h"

namespace kxvfs {

inline constexpr std::uint64_t kInvalidMountId = ~std::uint64_t{0};

// (context, directory as passed, entry name, kind: FILE_TYPE_*)
using ListDirCallback = void (*)(void* context, const char* directory, const char* name, std::uint32_t kind);
using MountPointCheck = bool (*)(const char* mount_point, void* context);
using RemountFunction = std::string (*)(const char* old_source, void* context);
using SourceCallback = void (*)(const char* source, void* context);
using MountCallback = void (*)(const char* mount_point, const char* source, void* context);
using DriverCallback = void (*)(IDriver* driver, void* context);

struct ListEntry {
    std::string text;
    std::uint32_t kind;
};

class IVFSandbox {
public:
    virtual ~IVFSandbox() = default;
    virtual std::uint64_t mount(const char* source, const char* mount_point, bool append, const char* tag,
                                bool silent) = 0;
    virtual bool unmount(std::uint64_t id) = 0;
    virtual bool unmount_by_tag(std::string_view tag) = 0;
    virtual bool unmount_by_source(std::string_view source) = 0;
    virtual void remount(RemountFunction function, void* context) = 0;
    virtual bool stat(std::string_view path, FileStat& out) = 0;
    virtual bool exists(std::string_view path) = 0;
    virtual IFile* open(std::string_view path, OpenMode mode, bool silent) = 0;
    virtual bool read_into(const char* path, kx::BufferPtr buffer, bool silent) = 0;
    virtual kx::BufferPtr read_file(std::string_view path, bool silent) = 0;
    virtual ReaderPtr open_reader(std::string_view path, bool silent) = 0;
    virtual bool write_file(const char* path, const void* data, std::uint64_t size, bool silent) = 0;
    virtual void read_each(const char* path, const std::function<void(kx::BufferPtr)>& function, bool silent) = 0;
    virtual std::uint64_t provider_count(const char* path) = 0;
    virtual bool for_each_source(std::string_view path, SourceCallback function, void* context) = 0;
    virtual void list_dir(std::string_view directory, ListDirCallback callback, void* context) = 0;
    virtual std::vector<std::string> sources_of(const char* mount_point) = 0;
    virtual void for_each_mount(MountCallback function, void* context) = 0;
    virtual std::vector<std::string> list(std::string_view directory,
                                          const std::function<bool(const char*)>& filter, bool names_only) = 0;
    virtual std::vector<ListEntry> list_with_kinds(std::string_view directory,
                                                   const std::function<bool(const char*, std::uint32_t)>& filter,
                                                   bool names_only) = 0;
    virtual void refresh() = 0;
    virtual void add_driver_factory(DriverFactory factory, bool append) = 0;
    virtual void remove_driver_factory(DriverFactory factory) = 0;
    virtual void for_each_driver(DriverCallback function, void* context) = 0;
    virtual void clear_driver_factories() = 0;
    virtual void set_mount_point_check(MountPointCheck function, void* context) = 0;
};

class Manager final : public IVFSandbox {
public:
    // With the system's driver factories and nothing mounted.
    Manager();
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // The id of the mount (an existing one when the same source is mounted at the same point again), or
    // kInvalidMountId. Without append the new drivers go in front and win lookups.
    std::uint64_t mount(const char* source, const char* mount_point, bool append, const char* tag,
                        bool silent) override;
    // True when a driver was removed and none matching had to be detached for its open files.
    bool unmount(std::uint64_t id) override;
    bool unmount_by_tag(std::string_view tag) override;
    bool unmount_by_source(std::string_view source) override;
    // Offers every mounted driver's source to `function` once; a non-empty answer replaces the driver.
    void remount(RemountFunction function, void* context) override;

    bool stat(std::string_view path, FileStat& out) override;
    bool exists(std::string_view path) override;
    IFile* open(std::string_view path, OpenMode mode, bool silent) override;
    bool read_into(const char* path, kx::BufferPtr buffer, bool silent) override;
    kx::BufferPtr read_file(std::string_view path, bool silent) override;
    ReaderPtr open_reader(std::string_view path, bool silent) override;
    // The file system is read-only: always false.
    bool write_file(const char* path, const void* data, std::uint64_t size, bool silent) override;
    // Every provider's content of the path, front to back.
    void read_each(const char* path, const std::function<void(kx::BufferPtr)>& function, bool silent) override;
    std::uint64_t provider_count(const char* path) override;
    bool for_each_source(std::string_view path, SourceCallback function, void* context) override;
    // Entries directly below a VFS directory: files in lower case, directories as their driver spells them.
    // An empty directory throws std::out_of_range.
    void list_dir(std::string_view directory, ListDirCallback callback, void* context) override;
    // Sources of the drivers mounted exactly at `mount_point` (normalised, lower case, ending in '/').
    std::vector<std::string> sources_of(const char* mount_point) override;
    void for_each_mount(MountCallback function, void* context) override;
    // Entries of a VFS or real directory: names, or the directory joined with them.
    std::vector<std::string> list(std::string_view directory, const std::function<bool(const char*)>& filter,
                                  bool names_only) override;
    std::vector<ListEntry> list_with_kinds(std::string_view directory,
                                           const std::function<bool(const char*, std::uint32_t)>& filter,
                                           bool names_only) override;
    void refresh() override;
    // A factory already listed stays where it is; append puts a new one last, else first.
    void add_driver_factory(DriverFactory factory, bool append) override;
    void remove_driver_factory(DriverFactory factory) override;
    void for_each_driver(DriverCallback function, void* context) override;
    void clear_driver_factories() override;
    // Asked first by every mount; null switches it off.
    void set_mount_point_check(MountPointCheck function, void* context) override;

    // The factories in the order mounts try them.
    std::vector<DriverFactory> driver_factories();
    // Slots of the file table (ids 0 .. size - 1).
    std::uint64_t file_table_size();

private:
    struct Provider {
        std::uint64_t index;
        IDriver* driver;
    };
    using ProviderList = std::vector<Provider>;
    using Predicate = std::function<bool(IDriver*)>;

    std::vector<IDriver*> create_drivers(std::uint64_t id, const std::string& source, const char* mount_point,
                                         const char* tag, std::vector<std::string>& errors);
    void register_driver(IDriver* driver, bool append);
    void unregister_driver(IDriver* driver);
    void index_file(const char* key, std::uint64_t index, IDriver* driver, bool append);
    std::uint64_t take_file_id();
    void reset_file_index();
    bool unmount_where(const Predicate& predicate, const char* reason);
    // The provider list of a normalised path, or null; the lock must be held.
    const ProviderList* find_providers(const std::string& key);
    kx::BufferPtr read_whole(std::string_view path, kx::BufferPtr hint, bool silent);
    template <class Entry, class Make>
    std::vector<Entry> list_entries(std::string_view directory, std::size_t reserve, Make make);

    std::vector<DriverFactory> factories_;
    MountPointCheck check_ = nullptr;
    void* check_context_ = nullptr;
    kx::CriticalSection lock_{0};
    std::vector<IDriver*> mounted_;
    std::vector<IDriver*> detached_;
    absl::flat_hash_map<std::string, std::uint64_t> file_index_;
    std::vector<ProviderList> file_table_;
    std::deque<std::uint64_t> free_ids_;
    absl::flat_hash_map<std::string, std::string> directory_index_;
};

// The factories every manager starts with, in the order they are tried.
std::vector<DriverFactory> system_driver_factories();

}  // namespace kxvfs
