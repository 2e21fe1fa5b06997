#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "win32/testing/files.h"

namespace win32stub::testing {

unsigned permissions_of(const std::string& posix) {
    struct stat st;
    return lstat(posix.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

Umask::Umask(unsigned mask) : previous_(umask(static_cast<mode_t>(mask))) {}

Umask::~Umask() {
    umask(static_cast<mode_t>(previous_));
}

TempDrive::TempDrive(char letter) : letter_(letter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxdriveXXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("mkdtemp", std::make_error_code(std::errc(errno)));
    folder_ = pattern;
    map_drive(letter_, folder_);
}

TempDrive::~TempDrive() {
    remove_drive(letter_);
    std::error_code ignored;
    // Read-only entries do not stop the clean-up: the owner may always change permissions.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(folder_, ignored);
}

std::string TempDrive::path(const std::string& relative) const {
    return std::string{letter_, ':', '\\'} + relative;
}

std::string TempDrive::posix(const std::string& relative) const {
    std::string out = folder_ + "/" + relative;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string TempDrive::write(const std::string& relative, const std::string& content) const {
    std::filesystem::path target = posix(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    return path(relative);
}

}  // namespace win32stub::testing
