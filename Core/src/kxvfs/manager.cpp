/*
 * Maps normalized virtual paths to the mounted drivers that provide them, and routes stat, open,
 * read and listing calls to those drivers. mount offers a source to each registered factory in
 * turn, then walks each new driver's entries into two indexes. file_index_ maps each file key to a
 * slot in file_table_ that holds its provider list in priority order; directory_index_ maps each
 * lower-cased folder to its spelling. mounted_ is kept in that same priority order, and lookups
 * use the front provider. The public methods take lock_ before touching these members, while paths
 * that are not VFS paths bypass the indexes and go to OS file functions.
 */
#include "kxvfs/manager.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "kx/fixed_string.h"
#include "kx/path.h"
#include "kx/utf8.h"
#include "kx_log/log.h"
#include "kxvfs/Drivers/entry_path.h"
#include "kxvfs/file.h"
#include "kxvfs/file_reader.h"
#include "kxvfs/locations.h"
#include "kxvfs/log.h"
#include "kxvfs/os_files.h"

namespace kxvfs {

namespace {

// Starting number of file slots; the table and the free-id queue are filled to this size up front,
// so the first 4096 indexed files need no growth.
constexpr std::size_t kInitialFileIds = 4096;
// Size of the error text buffer each driver factory may fill; the last byte is forced to '\0'
// before the text is kept.
constexpr std::size_t kErrorCapacity = 512;

// Shared by every Manager in the process and pre-incremented, so the first id is 1, and an id
// taken by a mount that turns out to be a duplicate or gets no driver is never used.
std::atomic<std::uint64_t> g_last_mount_id{0};

using Lock = std::lock_guard<kx::CriticalSection>;

std::string normalized(std::string_view path) {
    std::string out;
    normalize_path(path, out, true);
    return out;
}

// Narrows a length to the int that the %.*s format needs.
int length_of(std::string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace

// Every slot id starts free in ascending order; system factories are appended in the order
// system_driver_factories gives, with duplicates dropped by add_driver_factory.
Manager::Manager() : file_table_(kInitialFileIds) {
    for (std::uint64_t id = 0; id < kInitialFileIds; ++id)
        free_ids_.push_back(id);
    factories_.reserve(8);
    for (DriverFactory factory : system_driver_factories())
        add_driver_factory(factory, true);
    mounted_.reserve(128);
    file_index_.reserve(kInitialFileIds);
    directory_index_.reserve(512);
}

// Mounted drivers are destroyed under the lock; detached ones, which still had open files when
// unmounted, are destroyed only here, after the lock is released.
Manager::~Manager() {
    {
        Lock lock(lock_);
        factories_.clear();
        for (IDriver* driver : mounted_)
            driver->destroy();
        mounted_.clear();
        file_index_.clear();
        directory_index_.clear();
    }
    for (IDriver* driver : detached_)
        driver->destroy();
    detached_.clear();
}

// Offers the source to each factory in list order. A factory that makes a driver may set stop to
// keep later factories from also taking it; one that fails may leave a message, which is gathered
// into errors rather than logged. Every driver made gets the same id, so one mount can yield
// several drivers under one id.
std::vector<IDriver*> Manager::create_drivers(std::uint64_t id, const std::string& source, const char* mount_point,
                                              const char* tag, std::vector<std::string>& errors) {
    std::vector<IDriver*> created;
    for (DriverFactory factory : factories_) {
        char error_text[kErrorCapacity] = {};
        bool stop = false;
        IDriver* driver =
            factory(id, source.c_str(), source.c_str(), mount_point, tag, error_text, kErrorCapacity, &stop);
        if (driver) {
            created.push_back(driver);
            if (stop)
                break;
        } else if (error_text[0] != '\0') {
            // Terminates the text even when the factory filled the whole buffer.
            error_text[kErrorCapacity - 1] = '\0';
            errors.emplace_back(error_text);
        }
    }
    return created;
}

// Returns the new id, the existing driver's id when the same source already sits on the same point
// (its mount count raised), or kInvalidMountId when the check callback refuses, the point is
// malformed or no driver accepts. Driver errors are logged even with silent set; silent only hides
// the refused-point and no-driver messages.
std::uint64_t Manager::mount(const char* source, const char* mount_point, bool append, const char* tag,
                             bool silent) {
    const char* point = mount_point ? mount_point : "";
    if (check_ && !check_(point, check_context_))
        return kInvalidMountId;
    std::string point_text = normalized(point);
    // A point such as "/.." folds to nothing; it is refused like a malformed one.
    if (point[0] != '/' || point_text.empty()) {
        if (!silent)
            log_error("Invalid mount point %.*s.", length_of(point), point);
        return kInvalidMountId;
    }
    // Stored points always end in '/', e.g. "/data" becomes "/data/", the form later compared
    // against driver mount points.
    if (point_text.back() != '/')
        point_text += '/';
    std::uint64_t id = ++g_last_mount_id;

    // A null or empty source means the current directory; a trailing slash is dropped so "/game/"
    // and "/game" compare equal.
    std::string source_text = normalized(source && source[0] ? source : VFS_get_current_dir());
    if (!source_text.empty() && source_text.back() == '/')
        source_text.pop_back();
    const char* tag_text = tag ? tag : "";

    {
        Lock lock(lock_);
        for (IDriver* driver : mounted_) {
            // Matching either the source as requested or as the driver resolved it lets either
            // spelling find the earlier mount.
            bool same_source = source_text == driver->requested_source() || source_text == driver->source();
            if (same_source && point_text == driver->mount_point()) {
                driver->add_mount();
                kx_log_printf("KXCORESTATIC", KX_LOG_WARNING, "Source %s is already mounted to the same mount %s.",
                              driver->requested_source(), point);
                return driver->id();
            }
        }
        std::vector<std::string> errors;
        std::vector<IDriver*> created = create_drivers(id, source_text, point_text.c_str(), tag_text, errors);
        if (!errors.empty()) {
            log_error("Drivers errors while mounting %s:", source_text.c_str());
            for (const std::string& error : errors)
                log_error("\t%s", error.c_str());
        }
        if (created.empty()) {
            // When factories reported errors, these already explain the failure, so the generic
            // message is skipped.
            if (errors.empty() && !silent)
                log_error("No suitable driver found to mount %s", source_text.c_str());
            return kInvalidMountId;
        }
        // Files are indexed before the drivers join mounted_; with append false each file's
        // providers go to the front, so the newest mount wins lookups, matching its place at the
        // front of mounted_.
        for (IDriver* driver : created)
            register_driver(driver, append);
        mounted_.insert(append ? mounted_.end() : mounted_.begin(), created.begin(), created.end());
    }
    kx_log_printf("KXCORESTATIC", KX_LOG_DEBUG, "Mounted: %s into: %s with tag: %s", source ? source : "", point, tag_text);
    return id;
}

std::uint64_t Manager::take_file_id() {
    if (free_ids_.empty()) {
        std::size_t old_size = file_table_.size();
        // Grows to 2.8 times the old size: 4096 slots become 11468 (4096 × 2.8 = 11468.8,
        // truncated). A table of size 0 stays at 0, leaving the queue empty, which throws.
        auto grown = static_cast<std::size_t>(static_cast<float>(old_size) * 1.8f + static_cast<float>(old_size));
        file_table_.resize(std::max(grown, old_size));
        for (std::size_t id = old_size; id < file_table_.size(); ++id)
            free_ids_.push_back(id);
        if (free_ids_.empty())
            throw std::out_of_range("Call front() on empty deque.");
    }
    // Ids are taken from the front and freed ones are pushed at the back, so a freed slot is
    // reused only after the older free ones.
    std::uint64_t id = free_ids_.front();
    free_ids_.pop_front();
    return id;
}

// A key seen for the first time gets a fresh slot with this driver as its only provider; a key
// already indexed gains the driver at the back (append) or the front of its list.
void Manager::index_file(const char* key, std::uint64_t index, IDriver* driver, bool append) {
    auto found = file_index_.find(key);
    if (found == file_index_.end()) {
        std::uint64_t id = take_file_id();
        file_table_[id] = ProviderList{{index, driver}};
        file_index_.emplace(key, id);
        return;
    }
    ProviderList& providers = file_table_[found->second];
    providers.insert(append ? providers.end() : providers.begin(), Provider{index, driver});
}

// Walks every entry of the driver: a file adds its folders and itself, and a directory entry adds
// only its folders.
void Manager::register_driver(IDriver* driver, bool append) {
    struct Context {
        Manager* manager;
        IDriver* driver;
        bool append;
    } context{this, driver, append};
    driver->for_each_file(
        [](void* raw, std::uint64_t index, const char* key, const char* path, std::uint32_t kind) {
            auto& context = *static_cast<Context*>(raw);
            // Splits on '/', dropping empty pieces, so "/Data//Maps/a.lua" gives Data, Maps,
            // a.lua; for a file the last piece is its name, not a folder.
            std::string_view rest(path);
            std::vector<std::string_view> segments;
            while (!rest.empty()) {
                std::size_t slash = rest.find('/');
                std::string_view segment = rest.substr(0, slash);
                if (!segment.empty())
                    segments.push_back(segment);
                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            }
            if (kind == FILE_TYPE_FILE && !segments.empty())
                segments.pop_back();
            std::string folder;
            for (std::string_view segment : segments) {
                folder += '/';
                folder.append(segment);
                // Each prefix, "/Data" then "/Data/Maps", is keyed in lower case with its spelling
                // as value; try_emplace keeps the first spelling when drivers differ only in case.
                context.manager->directory_index_.try_emplace(utf8_tolower(folder.c_str()), folder);
            }
            if (kind == FILE_TYPE_FILE)
                context.manager->index_file(key, index, context.driver, context.append);
        },
        &context);
}

// Removes this driver from the provider list of each of its files. A list left empty has its
// storage released, its id returned to the free queue and its key erased. Only file entries are
// touched; directory_index_ keeps its folders.
void Manager::unregister_driver(IDriver* driver) {
    struct Context {
        Manager* manager;
        IDriver* driver;
    } context{this, driver};
    driver->for_each_file(
        [](void* raw, std::uint64_t, const char* key, const char*, std::uint32_t kind) {
            auto& context = *static_cast<Context*>(raw);
            Manager& manager = *context.manager;
            if (kind != FILE_TYPE_FILE)
                return;
            auto found = manager.file_index_.find(key);
            if (found == manager.file_index_.end())
                return;
            ProviderList& providers = manager.file_table_[found->second];
            std::erase_if(providers, [&](const Provider& p) { return p.driver == context.driver; });
            if (providers.empty()) {
                ProviderList().swap(providers);
                manager.free_ids_.push_back(found->second);
                manager.file_index_.erase(found);
            }
        },
        &context);
}

// Empties every slot and frees every id in ascending order, keeping the table's size;
// directory_index_ is not cleared. The caller re-registers drivers afterwards.
void Manager::reset_file_index() {
    file_index_.clear();
    free_ids_.clear();
    for (std::uint64_t id = 0; id < file_table_.size(); ++id) {
        ProviderList().swap(file_table_[id]);
        free_ids_.push_back(id);
    }
}

// A matching driver whose mount count is still 1 or more after remove_mount only logs and stays.
// Otherwise its files leave the index and it leaves mounted_; it is destroyed, or moved to
// detached_ when files are open. Returns true only when at least one driver was destroyed and none
// was detached; lowering counts alone returns false.
bool Manager::unmount_where(const Predicate& predicate, const char* reason) {
    enum { NONE, REMOVED, FAILED } state = NONE;
    bool matched = false;
    Lock lock(lock_);
    for (std::size_t i = 0; i < mounted_.size();) {
        IDriver* driver = mounted_[i];
        if (!predicate(driver)) {
            ++i;
            continue;
        }
        matched = true;
        std::uint64_t count = driver->remove_mount();
        if (count >= 1) {
            kx_log_printf("KXCORESTATIC", KX_LOG_WARNING, "Driver %s:%s(%s) mount count: %d.", driver->name(), driver->source(),
                   driver->tag(), static_cast<int>(count));
            ++i;
            continue;
        }
        unregister_driver(driver);
        // i is not advanced, because the erase moves the next driver into slot i.
        mounted_.erase(mounted_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!driver->has_open_files()) {
            kx_log_printf("KXCORESTATIC", KX_LOG_DEBUG, "Unmounted source: %s, tag: %s, driver: %s.", driver->source(), driver->tag(),
                   driver->name());
            driver->destroy();
            if (state == NONE)
                state = REMOVED;
        } else {
            log_error("Can't unmount driver %s:%s(%s). Reason: as it has files opened", driver->name(),
                      driver->source(), driver->tag());
            detached_.push_back(driver);
            state = FAILED;
        }
    }
    // reason is logged only when nothing matched.
    if (!matched && reason)
        log_error("Can't unmount drivers. Reason: %s", reason);
    return state == REMOVED;
}

// All drivers made by one mount share its id, so they are unmounted together.
bool Manager::unmount(std::uint64_t id) {
    kx::FixedString<128> reason;
    reason.format("Can't found drivers with given id == %zu", static_cast<std::size_t>(id));
    return unmount_where([id](IDriver* driver) { return driver->id() == id; }, reason.c_str());
}

bool Manager::unmount_by_tag(std::string_view tag) {
    return unmount_where([tag](IDriver* driver) { return tag == driver->tag(); }, nullptr);
}

// Compared with driver->source() only, not with the requested source that mount also matches.
bool Manager::unmount_by_source(std::string_view source) {
    std::string wanted = normalized(source);
    return unmount_where([&wanted](IDriver* driver) { return wanted == driver->source(); }, nullptr);
}

// Asks function for a replacement source for each mounted driver; an empty answer keeps the
// driver, and so do open files, with an error. Otherwise the driver is destroyed and replaced in
// place by drivers made from the new source with the same id, mount point and tag; if none can be
// made, the mount is gone. The file index is then rebuilt from mounted_.
void Manager::remount(RemountFunction function, void* context) {
    Lock lock(lock_);
    // pending counts the original drivers, so each is asked once even though replacements are
    // inserted and skipped.
    std::size_t pending = mounted_.size();
    for (std::size_t i = 0; i < mounted_.size() && pending > 0; --pending) {
        IDriver* driver = mounted_[i];
        std::string old_source = driver->source();
        std::string replacement = function(old_source.c_str(), context);
        if (replacement.empty() || driver->has_open_files()) {
            if (!replacement.empty())
                log_error("Can't unmount driver %s:%s(%s). Reason: as it has files opened.", driver->name(),
                          driver->source(), driver->tag());
            ++i;
            continue;
        }
        std::vector<std::string> errors;
        std::string mount_point = driver->mount_point();
        std::string tag = driver->tag();
        std::vector<IDriver*> created =
            create_drivers(driver->id(), normalized(replacement), mount_point.c_str(), tag.c_str(), errors);
        if (!errors.empty()) {
            log_error("Driver errors while remounting %s:", old_source.c_str());
            for (const std::string& error : errors)
                log_error("\t%s", error.c_str());
        }
        kx_log_printf("KXCORESTATIC", KX_LOG_DEBUG, "Unmounted source: %s, tag: %s, driver: %s.", old_source.c_str(), tag.c_str(),
               driver->name());
        kx_log_printf("KXCORESTATIC", KX_LOG_DEBUG, "Mounted: %s into: %s with tag: %s", replacement.c_str(), mount_point.c_str(),
               tag.c_str());
        driver->destroy();
        mounted_.erase(mounted_.begin() + static_cast<std::ptrdiff_t>(i));
        // Each insert goes at i, ahead of the one before, so several created drivers end up in
        // reverse of creation order.
        for (IDriver* made : created)
            mounted_.insert(mounted_.begin() + static_cast<std::ptrdiff_t>(i), made);
        i += created.size();
    }
    // Re-registering in mounted_ order with append puts front drivers first in each provider list,
    // the same priority mount gave them.
    reset_file_index();
    for (IDriver* driver : mounted_)
        register_driver(driver, true);
}

// The caller must hold lock_; the pointer stays valid only while it is held, since unmounting or
// table growth can free or move the list. index_file always creates a non-empty list and
// unregister_driver erases a key whose list empties, so the empty-list throw is not reached
// through those paths.
const Manager::ProviderList* Manager::find_providers(const std::string& key) {
    auto found = file_index_.find(key);
    if (found == file_index_.end())
        return nullptr;
    const ProviderList& providers = file_table_[found->second];
    if (providers.empty())
        throw std::out_of_range("Call front() on empty vector.");
    return &providers;
}

bool Manager::stat(std::string_view path, FileStat& out) {
    // out is reset, so a failed lookup leaves it at its defaults.
    out = FileStat{};
    std::string key = normalized(path);
    Lock lock(lock_);
    if (const ProviderList* providers = find_providers(key)) {
        // A file is described by its front provider only.
        providers->front().driver->stat(providers->front().index, out);
        return true;
    }
    // A folder found only in directory_index_ gets just its type; the other fields stay at their
    // defaults.
    if (directory_index_.contains(key)) {
        out.type = FILE_TYPE_DIRECTORY;
        return true;
    }
    return false;
}

bool Manager::exists(std::string_view path) {
    std::string key = normalized(path);
    Lock lock(lock_);
    return file_index_.contains(key) || directory_index_.contains(key);
}

// Only RO is accepted. The front provider opens the file, and the lock is released before any
// logging.
IFile* Manager::open(std::string_view path, OpenMode mode, bool silent) {
    if (mode != RO) {
        if (!silent)
            log_error("Can't open file not for writing: %.*s. VFS supports only open for reading.",
                      length_of(path), path.data());
        return nullptr;
    }
    std::string key = normalized(path);
    IFile* file = nullptr;
    {
        Lock lock(lock_);
        if (const ProviderList* providers = find_providers(key))
            file = providers->front().driver->open(providers->front().index);
    }
    if (!file && !silent)
        log_error("Can't open file: %s.", key.c_str());
    return file;
}

// Real paths go to the OS with the hint buffer. For VFS paths only fetching the future happens
// under the lock; the wait in get runs after it is released. A missing key returns null without a
// message here, and read_file reports it.
kx::BufferPtr Manager::read_whole(std::string_view path, kx::BufferPtr hint, bool silent) {
    if (!is_vfs_path(path))
        return read_real_file_into(path, std::move(hint), silent);
    std::string key = normalized(path);
    IBufFuture* future = nullptr;
    {
        Lock lock(lock_);
        const ProviderList* providers = find_providers(key);
        if (!providers)
            return nullptr;
        future = providers->front().driver->buf_future(providers->front().index);
        if (!future) {
            if (!silent)
                log_error("Can't open file: %s.", key.c_str());
            return nullptr;
        }
    }
    kx::BufferPtr result;
    future->get(result, std::move(hint));
    if (!result && !silent)
        log_error("Can't open file: %s.", key.c_str());
    // The future is released whether or not a buffer came back.
    future->release();
    return result;
}

kx::BufferPtr Manager::read_file(std::string_view path, bool silent) {
    kx::BufferPtr result = read_whole(path, nullptr, silent);
    if (!result && !silent)
        log_error("Can't open file: %.*s", length_of(path), path.data());
    return result;
}

bool Manager::read_into(const char* path, kx::BufferPtr buffer, bool silent) {
    // A null buffer fails without reading, and the error is logged even when silent.
    if (!buffer) {
        log_error("Input buffer is empty. File: %s", path);
        return false;
    }
    // The offered buffer must be a kx::MemBuffer, as for every read that reuses one. Emptied first, so a failed
    // read never leaves earlier content behind.
    auto* offered = static_cast<kx::MemBuffer*>(buffer.get());
    offered->resize(0);
    kx::BufferPtr result = read_whole(path, buffer, silent);
    if (!result) {
        offered->resize(0);
        if (!silent)
            log_error("Can't open file: %s.", path);
    }
    return static_cast<bool>(result);
}

// A real file is wrapped in a FileReader holding both the file and its reader; if no reader can be
// made, the file is released at once. VFS paths use the front provider's reader, and a null reader
// becomes an empty ReaderPtr.
ReaderPtr Manager::open_reader(std::string_view path, bool silent) {
    if (!is_vfs_path(path)) {
        IFile* file = open_real_file(path, RO, silent);
        kx::Reader* inner = file ? make_reader(file) : nullptr;
        if (!inner) {
            if (file)
                file->release();
            if (!silent)
                log_error("Can't open file: %.*s", length_of(path), path.data());
            return nullptr;
        }
        return ReaderPtr(new FileReader(file, inner));
    }
    std::string key = normalized(path);
    kx::Reader* reader = nullptr;
    {
        Lock lock(lock_);
        if (const ProviderList* providers = find_providers(key))
            reader = providers->front().driver->reader(providers->front().index);
    }
    if (!reader && !silent)
        log_error("Can't open file: %s.", key.c_str());
    return ReaderPtr(reader);
}

// Writing is never possible: always false, logged unless silent.
bool Manager::write_file(const char* path, const void*, std::uint64_t, bool silent) {
    if (!silent)
        log_error("Trying to open %s on ro vfs.", path);
    return false;
}

// Reads the file from every provider, front first, and passes each buffer to function, a null one
// from read_all included; a provider that cannot open is skipped. lock_ stays held while function
// runs.
void Manager::read_each(const char* path, const std::function<void(kx::BufferPtr)>& function, bool silent) {
    std::string key = normalized(path);
    Lock lock(lock_);
    const ProviderList* providers = find_providers(key);
    if (!providers) {
        if (!silent)
            log_error("Can't open file: %s.", key.c_str());
        return;
    }
    for (const Provider& provider : *providers) {
        IFile* file = provider.driver->open(provider.index);
        if (!file) {
            if (!silent)
                log_error("Can't open file: %s.", key.c_str());
            continue;
        }
        kx::BufferPtr buffer = file->read_all();
        file->release();
        function(buffer);
    }
}

// 0 for a path that no driver provides.
std::uint64_t Manager::provider_count(const char* path) {
    std::string key = normalized(path);
    Lock lock(lock_);
    const ProviderList* providers = find_providers(key);
    return providers ? providers->size() : 0;
}

// Reports each provider's source in priority order; false when the path is not indexed.
bool Manager::for_each_source(std::string_view path, SourceCallback function, void* context) {
    std::string key = normalized(path);
    Lock lock(lock_);
    const ProviderList* providers = find_providers(key);
    if (!providers)
        return false;
    for (const Provider& provider : *providers)
        function(provider.driver->source(), context);
    return true;
}

// Lists direct children only: with prefix "/data/", key "/data/a.lua" is reported as "a.lua" but
// "/data/maps/b.lua" is skipped. Files come first, named as keyed, then folders, named by the last
// part of their kept spelling. Each callback gets directory as passed, not normalized. The lock is
// held through the callbacks, and an empty normalized directory throws std::out_of_range.
void Manager::list_dir(std::string_view directory, ListDirCallback callback, void* context) {
    std::string passed(directory);
    std::string prefix = normalized(directory);
    if (prefix.empty())
        throw std::out_of_range("Expected !empty()");
    if (prefix.back() != '/')
        prefix += '/';
    Lock lock(lock_);
    for (const auto& [key, id] : file_index_) {
        if (!key.starts_with(prefix))
            continue;
        std::string_view rest = std::string_view(key).substr(prefix.size());
        if (rest.find('/') == std::string_view::npos)
            callback(context, passed.c_str(), std::string(rest).c_str(), FILE_TYPE_FILE);
    }
    for (const auto& [key, spelled] : directory_index_) {
        // Requiring a longer key keeps the folder itself from being listed as its own child.
        if (key.size() <= prefix.size() || !key.starts_with(prefix))
            continue;
        if (std::string_view(key).substr(prefix.size()).find('/') != std::string_view::npos)
            continue;
        std::string name = spelled.substr(spelled.rfind('/') + 1);
        callback(context, passed.c_str(), name.c_str(), FILE_TYPE_DIRECTORY);
    }
}

// Bridges the C-style callback to make through a context on the stack; VFS paths are listed from
// the indexes, others by walking the OS directory. reserve is only a capacity hint.
template <class Entry, class Make>
std::vector<Entry> Manager::list_entries(std::string_view directory, std::size_t reserve, Make make) {
    struct Context {
        std::vector<Entry>* out;
        Make* make;
    };
    std::vector<Entry> out;
    out.reserve(reserve);
    Context context{&out, &make};
    auto receive = [](void* raw, const char* folder, const char* name, std::uint32_t kind) {
        auto& context = *static_cast<Context*>(raw);
        (*context.make)(*context.out, folder, name, kind);
    };
    if (is_vfs_path(directory))
        list_dir(directory, receive, &context);
    else
        os_walk_directory(directory, receive, &context);
    return out;
}

// filter sees only the name; names_only returns bare names, otherwise folder and name joined.
std::vector<std::string> Manager::list(std::string_view directory, const std::function<bool(const char*)>& filter,
                                       bool names_only) {
    return list_entries<std::string>(
        directory, 128,
        [&](std::vector<std::string>& out, const char* folder, const char* name, std::uint32_t) {
            if (filter && !filter(name))
                return;
            out.push_back(names_only ? std::string(name) : join_path(folder, name));
        });
}

std::vector<ListEntry> Manager::list_with_kinds(std::string_view directory,
                                                const std::function<bool(const char*, std::uint32_t)>& filter,
                                                bool names_only) {
    return list_entries<ListEntry>(
        directory, 64, [&](std::vector<ListEntry>& out, const char* folder, const char* name, std::uint32_t kind) {
            if (filter && !filter(name, kind))
                return;
            out.push_back({names_only ? std::string(name) : join_path(folder, name), kind});
        });
}

// Exact string match against each driver's mount point; mount hands drivers the point normalized
// and ending in '/', so a caller passes that form, e.g. "/data/".
std::vector<std::string> Manager::sources_of(const char* mount_point) {
    struct Context {
        const char* wanted;
        std::vector<std::string> out;
    } context{mount_point, {}};
    for_each_mount(
        [](const char* point, const char* source, void* raw) {
            auto& context = *static_cast<Context*>(raw);
            if (std::string_view(point) == context.wanted)
                context.out.emplace_back(source);
        },
        &context);
    return std::move(context.out);
}

void Manager::for_each_mount(MountCallback function, void* context) {
    Lock lock(lock_);
    for (IDriver* driver : mounted_)
        function(driver->mount_point(), driver->source(), context);
}

// Refreshes each driver but does not rebuild the file index.
void Manager::refresh() {
    Lock lock(lock_);
    for (IDriver* driver : mounted_)
        driver->refresh();
}

// A factory already listed keeps its old place; the position decides when create_drivers tries it.
void Manager::add_driver_factory(DriverFactory factory, bool append) {
    Lock lock(lock_);
    if (std::find(factories_.begin(), factories_.end(), factory) != factories_.end())
        return;
    factories_.insert(append ? factories_.end() : factories_.begin(), factory);
}

void Manager::remove_driver_factory(DriverFactory factory) {
    Lock lock(lock_);
    std::erase(factories_, factory);
}

void Manager::clear_driver_factories() {
    Lock lock(lock_);
    factories_.clear();
}

void Manager::for_each_driver(DriverCallback function, void* context) {
    Lock lock(lock_);
    for (IDriver* driver : mounted_)
        function(driver, context);
}

// The context is dropped along with the function, so clearing the check also clears its context.
void Manager::set_mount_point_check(MountPointCheck function, void* context) {
    Lock lock(lock_);
    check_ = function;
    check_context_ = function ? context : nullptr;
}

// Returns a copy, which later factory changes leave untouched.
std::vector<DriverFactory> Manager::driver_factories() {
    Lock lock(lock_);
    return factories_;
}

// Counts every slot, free ones included.
std::uint64_t Manager::file_table_size() {
    Lock lock(lock_);
    return file_table_.size();
}

}  // namespace kxvfs
