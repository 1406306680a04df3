/*
 * Turns numeric codes into errors of one domain and links errors together. Codes with constant
 * texts and codes whose texts need caller values go through two separate switches; both build
 * their result with one helper and fall back to an error holding just the code. The chaining
 * functions accept errors of other domains too and keep the newer error in front.
 */
#include "foundation/MVDocumentError.h"

#include <QStringList>

#include <memory>

const QString MVDocumentErrorDomain = QStringLiteral("org.morvessan.morvessan.error");
const QString MVDocumentErrorFontsKey = QStringLiteral("fonts");
const QString MVDocumentErrorMaxPixelsKey = QStringLiteral("maxPixels");
const QString MVDocumentErrorMaxPixelsRescaleKey = QStringLiteral("maxPixelsRescale");

namespace {

// The caller's secondKey decides the role of the second text, so one helper serves failure reasons
// and recovery suggestions alike.
Error documentError(qint64 code, const QString& description, const QString& secondKey, const QString& second) {
    return Error(MVDocumentErrorDomain, code, {{Error::LocalizedDescriptionKey, description}, {secondKey, second}});
}

}  // namespace

Error MVDocumentError(qint64 code) {
    const QString& reason = Error::LocalizedFailureReasonKey;
    const QString& suggestion = Error::LocalizedRecoverySuggestionKey;
    // The two switches share no case: 103 passed here gets the bare default error, and so does 100
    // passed to MVDocumentErrorWithInfo.
    switch (code) {
    case MVDocumentErrorCouldNotWriteFile:
        return documentError(code, QStringLiteral("Could not write file"), reason,
                             QStringLiteral("Failed to create the zip archive."));
    case MVDocumentErrorCouldNotImportFile:
        return documentError(code, QStringLiteral("Could not import file"), reason,
                             QStringLiteral("Failed to import the document."));
    case MVDocumentErrorMissingLayerFile:
        return documentError(code, QStringLiteral("Missing layer file"), suggestion,
                             QStringLiteral("A missing layer has been replaced with an empty one."));
    case MVDocumentErrorMissingDataFile:
        return documentError(code, QStringLiteral("Missing data.json file"), suggestion,
                             QStringLiteral("Cannot read document properties."));
    case MVDocumentErrorCorruptedDocument:
        return documentError(code, QStringLiteral("Corrupted document"), suggestion,
                             QStringLiteral("Failed to open the document."));
    case MVDocumentErrorCouldNotDeleteFile:
        return documentError(code, QStringLiteral("Could not delete file"), suggestion,
                             QStringLiteral("Cannot delete an open document."));
    default:
        return Error(MVDocumentErrorDomain, code);
    }
}

Error MVDocumentErrorWithInfo(qint64 code, const QVariantMap& info) {
    const QString& suggestion = Error::LocalizedRecoverySuggestionKey;
    switch (code) {
    case MVDocumentErrorMissingFontFiles: {
        // A missing key yields an empty list, not a failure, and the text then reads "Missing
        // fonts () have been replaced".
        const QString fonts = info.value(MVDocumentErrorFontsKey).toStringList().join(QStringLiteral(", "));
        return documentError(code, QStringLiteral("Missing font files"), suggestion,
                             QStringLiteral("Missing fonts (%1) have been replaced with an available font.").arg(fonts));
    }
    case MVDocumentErrorImageSizeExceedsLimit: {
        // Integer division drops the remainder: a limit of 16777216 gives 16, while a limit under
        // one million or a missing key gives 0.
        const qint64 megapixels = info.value(MVDocumentErrorMaxPixelsKey).toLongLong() / 1000000;
        return documentError(
            code,
            QStringLiteral("Sorry, the image size exceeds max canvas size for your device (%1 megapixels)").arg(megapixels),
            suggestion, QStringLiteral("Image is too large"));
    }
    case MVDocumentErrorImageRescaled:
        return documentError(code, QStringLiteral("Image is too large"), suggestion,
                             info.value(MVDocumentErrorMaxPixelsRescaleKey).toString());
    default:
        return Error(MVDocumentErrorDomain, code);
    }
}

Error MVErrorWithUnderlyingError(const Error& error, const Error& underlying) {
    if (!error) return underlying;
    // The test looks one level deep and does not append at the end of a chain: A over B, joined
    // with C, stays A over B.
    if (!underlying || error.underlyingError()) return error;
    // The underlying error is copied to the heap because the argument may be the very slot that
    // MVChainError is about to overwrite.
    return Error(error.domain(), error.code(), error.userInfo(), std::make_shared<const Error>(underlying));
}

bool MVChainError(Error* slot, const Error& error) {
    // The old slot value is read before the assignment replaces it. When `error` is no error the
    // slot keeps its value, yet the result is still false.
    if (slot) *slot = MVErrorWithUnderlyingError(error, *slot);
    return false;
}
