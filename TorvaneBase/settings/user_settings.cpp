#include "settings/user_settings.h"

#include "host/interface.h"
#include "kx/utf8.h"
#include "settings/model_scale.h"
#include "win32/message_box.h"

UserSettings& UserSettings::instance() {
    static UserSettings settings = [] {
        UserSettings loaded;
        loaded.load(getSettingsFilePath());
        return loaded;
    }();
    return settings;
}

bool UserSettings::save() const {
    const std::string path = getSettingsFilePath();
    if (write(path))
        return true;
    const std::u16string text =
        u"UVK Warning: User settings file was not saved.\nThe configuration directory could not be created or "
        u"accessed.\n" +
        utf8_to_wstring(path);
    MessageBoxW(nullptr, text.c_str(), u"UVK Plugin Warning", MB_ICONWARNING);
    return false;
}

osg::Matrixd UserSettings::getBaseTransform() const {
    const osg::Matrixd axisChange(1, 0, 0, 0,   //
                                  0, 0, -1, 0,  //
                                  0, 1, 0, 0,   //
                                  0, 0, 0, 1);
    const double f = modelScaleFactor(modelScale_);
    return axisChange * osg::Matrixd::scale(f, f, f);
}

std::string getSettingsFilePath() { return wide_to_utf8(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) + "/torvane.cfg"; }
