#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class KivStorage2;

// Errors of KivStorage2::initWithDictionary.
extern const QString KivStorage2DictionaryErrorDomain;  // "KivStorage2DictionaryErrorDomain"

enum KivStorage2DictionaryErrorCode : qint64 {
    KivStorage2DictionaryErrorBadSize = 1,        // width, height or their product missing, below 1 or beyond the limits
    KivStorage2DictionaryErrorBadFormat = 2,      // not a pixel format a buffer can hold
    KivStorage2DictionaryErrorBadBytesPerRow = 3,  // missing, 0, or shorter than a row of pixels
    KivStorage2DictionaryErrorBadData = 4,        // "data" that does not decode, or not exactly the rows
};

// Pictures of preset items shared within one group file. Inside the storage
// manager's saving phase the first item with a picture writes it under "image"
// with its key (md5ExtString) under "image_md5"; later items with the same
// picture write only the key. Outside the phase the picture is always written,
// without a key.
void writeImageToDictionary(KivStorage2& image, QVariantMap& dictionary);
// The picture of a preset item's dictionary: read from "image" (and, inside the
// loading phase, remembered under its "image_md5" key), or, when only the key is
// there, a copy of the picture loaded under it. Null, with an error, when neither
// gives a picture.
std::shared_ptr<KivStorage2> readImageFromDictionary(const QVariantMap& dictionary, Error* error = nullptr);
