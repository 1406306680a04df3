#include "foundation/MVDocumentError.h"

const QString MVDocumentErrorDomain = QStringLiteral("org.morvessan.morvessan.error");

Error MVDocumentErrorWithInfo(qint64 code, const QVariantMap& info) {
    if (code == 106) {
        const qint64 megapixels = info.value(QStringLiteral("maxPixels")).toLongLong() / 1000000;
        return Error(MVDocumentErrorDomain, code,
                     {{Error::LocalizedDescriptionKey,
                       QStringLiteral("Sorry, the image size exceeds max canvas size for your device (%1 megapixels)")
                           .arg(megapixels)},
                      {Error::LocalizedRecoverySuggestionKey, QStringLiteral("Image is too large")}});
    }
    return Error(MVDocumentErrorDomain, code);
}
