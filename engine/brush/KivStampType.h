#pragma once

#include <QtGlobal>

// The kinds of brush tip, as brush dictionaries and the stamp-type option list number them.
enum KivStampType : qint64 {
    KivStampTypeCircle = 1,
    KivStampTypeSquare = 2,
    KivStampTypeImage = 3,
};
