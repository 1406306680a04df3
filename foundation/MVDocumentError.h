#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

// The errors of the document domain, "org.morvessan.morvessan.error".
extern const QString MVDocumentErrorDomain;

// An error of the domain whose texts need values from `info`: 106 (the image
// exceeds the device's pixel limit, "maxPixels" the limit in pixels). Any other
// code gives an error of the domain with that code and no user info.
Error MVDocumentErrorWithInfo(qint64 code, const QVariantMap& info);
