#include "kxvfs/Drivers/fs_driver.h"
#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/Drivers/zip_driver.h"
#include "kxvfs/manager.h"

namespace kxvfs {

std::vector<DriverFactory> system_driver_factories() {
    return {create_fs_driver, create_zip_driver, create_kxcz_driver};
}

IVFSandbox* get_vfs() {
    static Manager manager;
    return &manager;
}

namespace {

// The manager exists from module load, before any caller asks for it.
[[maybe_unused]] IVFSandbox* const g_started = get_vfs();

}  // namespace

}  // namespace kxvfs
