/*
 * Holds the user-info keys and builds errors, supplying a readable text even when no description
 * was stored.
 */
#include "platform/Error.h"

#include <utility>

const QString Error::LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString Error::LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
const QString Error::LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
const QString Error::FilePathKey = QStringLiteral("NSFilePath");

Error::Error(QString domain, qint64 code, QVariantMap userInfo, std::shared_ptr<const Error> underlying)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)), underlying_(std::move(underlying)) {}

Error Error::errorWithDomain(const QString& domain, qint64 code, const QString& description) {
    QVariantMap info;
    // An empty description is left out, so localizedDescription falls back to domain and code.
    if (!description.isEmpty()) info.insert(LocalizedDescriptionKey, description);
    return Error(domain, code, info);
}

QString Error::localizedDescription() const {
    const QString text = userInfo_.value(LocalizedDescriptionKey).toString();
    if (!text.isEmpty()) return text;
    // Domain "NSCocoaErrorDomain" with code 516 gives "NSCocoaErrorDomain error 516".
    return QStringLiteral("%1 error %2").arg(domain_).arg(code_);
}

// The constant false lets a failing function fill the error and return in one statement.
bool Error::fill(Error* out, const Error& error) {
    if (out) *out = error;
    return false;
}
