// UserSettings: the exporter's user choices, one record per process. instance() builds it with the defaults and
// fills it from the settings file on first call (a missing or bad file leaves defaults, silently). Accessors are
// plain reads and assignments without checks; the model-scale index is clamped where the table is read.
// Host user-interface thread only, except the construction of instance(), which is thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include <osg/Matrixd>

class UserSettings {
public:
    static UserSettings& instance();

    // The defaults; reads no file.
    UserSettings() = default;

    // False when the file cannot be opened (nothing changes). A value that does not read ends the reading; the
    // fields not reached keep what they had.
    bool load(const std::string& utf8Path);
    // False when the file cannot be opened or not every byte reached it.
    bool write(const std::string& utf8Path) const;
    // write() on the settings file path; a failure shows a warning box. Returns what write() gave.
    bool save() const;

    std::uint32_t getSmoothNormals() const { return smoothNormals_; }
    void setSmoothNormals(std::uint32_t mode) { smoothNormals_ = mode; }
    bool getRunViewerAfterExport() const { return runViewerAfterExport_; }
    void setRunViewerAfterExport(bool on) { runViewerAfterExport_ = on; }
    const std::u16string& getViewerPath() const { return viewerPath_; }
    void setViewerPath(const std::u16string& path) { viewerPath_ = path; }
    const std::u16string& getViewerArgs() const { return viewerArgs_; }
    void setViewerArgs(const std::u16string& args) { viewerArgs_ = args; }
    const std::u16string& getViewerWorkDir() const { return viewerWorkDir_; }
    void setViewerWorkDir(const std::u16string& dir) { viewerWorkDir_ = dir; }
    std::int32_t getModelScale() const { return modelScale_; }
    void setModelScale(std::int32_t index) { modelScale_ = index; }
    bool getExportHiddenObjects() const { return exportHiddenObjects_; }
    void setExportHiddenObjects(bool on) { exportHiddenObjects_ = on; }
    bool getErrorOnInvalidUserDefs() const { return errorOnInvalidUserDefs_; }
    void setErrorOnInvalidUserDefs(bool on) { errorOnInvalidUserDefs_ = on; }
    bool getShowExportStat() const { return showExportStat_; }
    void setShowExportStat(bool on) { showExportStat_ = on; }
    bool getShowNodeInfo() const { return showNodeInfo_; }
    void setShowNodeInfo(bool on) { showNodeInfo_ = on; }
    std::uint16_t getExportVersion() const { return exportVersion_; }
    void setExportVersion(std::uint16_t version) { exportVersion_ = version; }

    // Runtime only, never saved.
    bool hasTimeScale() const { return hasTimeScale_; }
    double getTimeScale() const { return timeScale_; }
    void setTimeScale(bool on, double factor) {
        hasTimeScale_ = on;
        timeScale_ = factor;
    }

    // Host Z-up to model Y-up, times the model scale: a host point (x, y, z) becomes (f x, f z, -f y).
    osg::Matrixd getBaseTransform() const;

private:
    bool storedFlag_ = true;
    std::uint32_t smoothNormals_ = 2;
    bool runViewerAfterExport_ = false;
    std::u16string viewerPath_;
    std::u16string viewerArgs_;
    std::u16string viewerWorkDir_;
    std::int32_t modelScale_ = 5;
    bool exportHiddenObjects_ = false;
    bool errorOnInvalidUserDefs_ = false;
    bool hasTimeScale_ = false;
    double timeScale_ = 1.0;
    bool showExportStat_ = false;
    bool showNodeInfo_ = true;
    std::uint16_t exportVersion_ = 10;
};

// The host's plug-in configuration folder in UTF-8 followed by "/torvane.cfg".
std::string getSettingsFilePath();
