/*
 * Builds a file-reading error in the Cocoa domain, with user-facing texts for the corrupt-file
 * code and empty user info otherwise.
 */
#include "foundation/MVFileReadError.h"

#include "foundation/CocoaErrors.h"

Error MVFileReadError(qint64 code) {
    QVariantMap info;
    if (code == NSFileReadCorruptFileError) {
        info.insert(Error::LocalizedDescriptionKey, QStringLiteral("Could not read file"));
        info.insert(Error::LocalizedFailureReasonKey, QStringLiteral("The file format is not supported."));
    }
    return Error(NSCocoaErrorDomain, code, info);
}
