// The settings file "torvane.cfg": one value a line, written as version 11; older versions lack later lines.
#include <algorithm>
#include <limits>
#include <sstream>

#include "kx/utf8.h"
#include "settings/model_scale.h"
#include "settings/user_settings.h"
#include "win32/files.h"
#include "win32/sync.h"

namespace {

constexpr unsigned kWrittenVersion = 11;
// A written file is a few hundred bytes, its three paths included; anything this long is not a settings file.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Only a regular file of bounded size: the name may lead to a device or pipe that never ends.
bool readWholeFile(const std::string& utf8Path, std::string& content) {
    const std::u16string path = utf8_to_wide(utf8Path.c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool whole = GetFileType(file) == FILE_TYPE_DISK;
    char chunk[4096];
    DWORD read = 0;
    while (whole && ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        content.append(chunk, read);
        whole = content.size() <= kMaxFileBytes;
    }
    CloseHandle(file);
    return whole;
}

bool writeWholeFile(const std::string& utf8Path, const std::string& content) {
    const std::u16string path = utf8_to_wide(utf8Path.c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool allWritten = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                            written == content.size();
    const bool closed = CloseHandle(file);
    return allWritten && closed;
}

// Stream extraction into a temporary, so a value that does not read leaves the field as it was.
template <class T>
bool readValue(std::istream& in, T& field) {
    T value{};
    if (!(in >> value))
        return false;
    field = value;
    return true;
}

bool readBool(std::istream& in, bool& field) { return readValue(in, field); }

bool skipBool(std::istream& in) {
    bool ignored = false;
    return readBool(in, ignored);
}

void skipRestOfLine(std::istream& in) { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

// A whole line of any length; a carriage return before the line end (a file edited on Windows) is not text.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool readText(std::istream& in, std::u16string& field) {
    std::string line;
    if (!readLine(in, line))
        return false;
    field = utf8_to_wstring(line);
    return true;
}

}  // namespace

bool UserSettings::load(const std::string& utf8Path) {
    std::string content;
    if (!readWholeFile(utf8Path, content))
        return false;
    std::istringstream in(content);

    unsigned version = 0;
    if (!readValue(in, version) || !readBool(in, storedFlag_))
        return true;
    std::uint32_t smoothing = 0;
    if (!readValue(in, smoothing))
        return true;
    smoothNormals_ = std::min<std::uint32_t>(smoothing, 3);
    if (!readBool(in, runViewerAfterExport_))
        return true;
    skipRestOfLine(in);
    if (!readText(in, viewerPath_) || !readText(in, viewerArgs_) || !readText(in, viewerWorkDir_))
        return true;
    if (!skipBool(in) || !skipBool(in))
        return true;
    float oldFloat = 0;
    if (version < 6 && !readValue(in, oldFloat))
        return true;
    int oldInteger = 0;
    if (version <= 9 && !readValue(in, oldInteger))
        return true;
    if (version < 3) {
        modelScale_ = kDefaultModelScale;
        return true;
    }
    skipRestOfLine(in);
    std::string label;
    if (!readLine(in, label))
        return true;
    modelScale_ = modelScaleIndex(label);

    if (version >= 4 && !readBool(in, exportHiddenObjects_))
        return true;
    if (version >= 5 && !readBool(in, errorOnInvalidUserDefs_))
        return true;
    if (version >= 6 && !skipBool(in))
        return true;
    if (version >= 7 && !readBool(in, showExportStat_))
        return true;
    if (version >= 8 && !readBool(in, showNodeInfo_))
        return true;
    if (version >= 9 && !skipBool(in))
        return true;
    if (version >= 11)
        readValue(in, exportVersion_);
    return true;
}

bool UserSettings::write(const std::string& utf8Path) const {
    std::ostringstream out;
    out << kWrittenVersion << '\n'
        << storedFlag_ << '\n'
        << smoothNormals_ << '\n'
        << runViewerAfterExport_ << '\n'
        << wide_to_utf8(viewerPath_.c_str()) << '\n'
        << wide_to_utf8(viewerArgs_.c_str()) << '\n'
        << wide_to_utf8(viewerWorkDir_.c_str()) << '\n'
        << 1 << '\n'
        << 1 << '\n'
        << modelScaleLabel(modelScale_) << '\n'
        << exportHiddenObjects_ << '\n'
        << errorOnInvalidUserDefs_ << '\n'
        << 1 << '\n'
        << showExportStat_ << '\n'
        << showNodeInfo_ << '\n'
        << 0 << '\n'
        << exportVersion_ << '\n';
    return writeWholeFile(utf8Path, out.str());
}
