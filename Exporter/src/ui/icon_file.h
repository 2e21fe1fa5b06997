// Toolbar icons from the host's icon folder, read through the file layer (paths are drive paths).
#pragma once

#include <QIcon>

#include "host/types.h"

// The icon of the image file at a drive path; a null icon when the file is missing, unreadable, larger than an
// icon can be, or not an image.
QIcon loadIconFile(const MSTR& path);
