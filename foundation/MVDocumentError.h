#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

// The errors of the document domain, "org.morvessan.morvessan.error". The
// engine, the document files and the importer share its codes and texts.
extern const QString MVDocumentErrorDomain;

// The codes of the domain. 102 and 103 let a document open anyway; every
// other code stops the operation that met it.
enum MVDocumentErrorCode : qint64 {
    MVDocumentErrorCouldNotWriteFile = 100,
    MVDocumentErrorCouldNotImportFile = 101,
    MVDocumentErrorMissingLayerFile = 102,
    MVDocumentErrorMissingFontFiles = 103,
    MVDocumentErrorMissingDataFile = 104,
    MVDocumentErrorCorruptedDocument = 105,
    MVDocumentErrorImageSizeExceedsLimit = 106,
    MVDocumentErrorImageRescaled = 107,
    MVDocumentErrorCouldNotDeleteFile = 108,
};

// Keys of the info given to MVDocumentErrorWithInfo.
extern const QString MVDocumentErrorFontsKey;             // "fonts": the missing font names (103)
extern const QString MVDocumentErrorMaxPixelsKey;         // "maxPixels": the pixel limit (106)
extern const QString MVDocumentErrorMaxPixelsRescaleKey;  // "maxPixelsRescale": the text of 107

// An error of the domain with the fixed texts of 100, 101, 102, 104, 105 and
// 108 (a description and a failure reason or recovery suggestion). Any other
// code gives an error of the domain with that code and no user info.
Error MVDocumentError(qint64 code);

// An error of the domain whose texts need values from `info`: 103 (the font
// names, joined by ", "), 106 (the limit in whole megapixels) and 107 (the
// rescale text). Any other code gives an error of the domain with that code
// and no user info.
Error MVDocumentErrorWithInfo(qint64 code, const QVariantMap& info);

// Puts `error` in front of `underlying`: `underlying` when `error` is no
// error, `error` when `underlying` is none or `error` already has an
// underlying error (then `underlying` is dropped), else `error` with
// `underlying` beneath it. Callers chain into an error slot with
// `*slot = MVErrorWithUnderlyingError(newError, *slot)`.
Error MVErrorWithUnderlyingError(const Error& error, const Error& underlying);

// Puts `error` in front of the error in `slot`; nothing when `slot` is null.
// Returns false, for `return MVChainError(...)`.
bool MVChainError(Error* slot, const Error& error);
