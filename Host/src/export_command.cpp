#include "export_command.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>

#include "drive_path.h"
#include "host/interface.h"
#include "host/scene_export.h"
#include "host/text.h"

namespace uvkhost {
namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

using ExporterPtr = std::unique_ptr<SceneExport>;

// The first exporter, in load order, that writes files of that extension.
ExporterPtr find_exporter(const hoststub::PluginManager& plugins, const std::string& extension) {
    for (const auto& module : plugins.modules()) {
        for (ClassDesc* desc : module.classes) {
            if (desc->SuperClassID() != SCENE_EXPORT_CLASS_ID)
                continue;
            ExporterPtr exporter(static_cast<SceneExport*>(desc->Create(FALSE)));
            for (int i = 0; exporter && i < exporter->ExtCount(); ++i) {
                const MCHAR* ext = exporter->Ext(i);
                if (ext && same_ignoring_case(hoststub::to_utf8(ext), extension))
                    return exporter;
            }
        }
    }
    return nullptr;
}

// The scene's path with the extension of the file an exporter derives from it.
MSTR derived_output(const MSTR& scenePath, const MSTR& extension) {
    const std::size_t name = scenePath.find_last_of(u"\\/");
    const std::size_t dot = scenePath.rfind(u'.');
    const bool hasExtension = dot != MSTR::npos && (name == MSTR::npos || dot > name);
    return (hasExtension ? scenePath.substr(0, dot) : scenePath) + u"." + extension;
}

auto stamp_key(const FileStamp& stamp) {
    const FILETIME& written = stamp.data.ftLastWriteTime;
    const FILETIME& made = stamp.data.ftCreationTime;
    return std::tuple(stamp.exists, written.dwHighDateTime, written.dwLowDateTime, made.dwHighDateTime,
                      made.dwLowDateTime, stamp.data.nFileSizeHigh, stamp.data.nFileSizeLow);
}

}  // namespace

FileStamp::FileStamp(const MSTR& path) : writes(win32stub::stream_writes(path.c_str())) {
    exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
}

bool FileStamp::written_since(const FileStamp& before) const {
    if (before.writes.stream)
        return writes.stream && writes.whole > before.writes.whole && writes.failed == before.writes.failed;
    return exists && stamp_key(*this) != stamp_key(before);
}

int export_status(const MSTR& target, const FileStamp& before, bool errorsShown) {
    return !errorsShown && FileStamp(target).written_since(before) ? 0 : 1;
}

int export_scene(const hoststub::PluginManager& plugins, const std::optional<std::string>& output,
                 UiTranscript& transcript, std::ostream& out, std::ostream& err) {
    std::string extension = "uvk";
    if (output) {
        extension = std::filesystem::path(*output).extension().string();
        extension.erase(0, std::min<std::size_t>(1, extension.size()));
    }
    ExporterPtr exporter = find_exporter(plugins, extension);
    if (!exporter) {
        err << "uvkhost: no loaded exporter writes \"." << extension << "\" files\n";
        return 2;
    }

    Interface* core = GetCOREInterface();
    const MSTR name = output ? drive_form(*output) : MSTR();
    const MSTR target = output ? name : derived_output(core->GetCurFilePath(), hoststub::from_utf8(extension));
    const FileStamp before(target);
    exporter->DoExport(output ? name.c_str() : nullptr, nullptr, core, TRUE, 0);
    exporter.reset();
    return export_status(target, before, transcript.print(out, err));
}

}  // namespace uvkhost
