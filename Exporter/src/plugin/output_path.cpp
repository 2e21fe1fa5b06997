#include "plugin/output_path.h"

#include "host/texmap.h"
#include "kx/utf8.h"

std::string exportOutputPath(const MCHAR* name, const MSTR& sceneFilePath) {
    if (name)
        return wide_to_utf8(name);
    MSTR folder, baseName, extension;
    BMMSplitFilename(sceneFilePath.c_str(), folder, baseName, extension);
    const std::string derived = wide_to_utf8(folder.c_str()) + wide_to_utf8(baseName.c_str()) + ".uvk";
    return utf8_tolower(derived.c_str());
}
