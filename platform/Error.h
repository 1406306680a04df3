#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// An error as the engine reports it: a domain, a code, a user-info dictionary and
// an optional underlying error. Failing operations return false or a null result
// and fill an `Error*` out-parameter when the caller passed one.
class Error {
public:
    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {}, std::shared_ptr<const Error> underlying = nullptr);

    static Error errorWithDomain(const QString& domain, qint64 code, const QString& description);

    // Keys of the user-info dictionary that the application shows.
    static const QString LocalizedDescriptionKey;         // "NSLocalizedDescription"
    static const QString LocalizedFailureReasonKey;       // "NSLocalizedFailureReason"
    static const QString LocalizedRecoverySuggestionKey;  // "NSLocalizedRecoverySuggestion"
    static const QString FilePathKey;                     // "NSFilePath"

    // False for a default-constructed error: "no error".
    bool isValid() const { return !domain_.isEmpty(); }
    explicit operator bool() const { return isValid(); }

    const QString& domain() const { return domain_; }
    qint64 code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }
    const std::shared_ptr<const Error>& underlyingError() const { return underlying_; }

    // The description from the user info, or "<domain> error <code>" when there is none.
    QString localizedDescription() const;

    // Stores `error` in `out` when `out` is not null; returns false for use as `return fail(...)`.
    static bool fill(Error* out, const Error& error);

private:
    QString domain_;
    qint64 code_ = 0;
    QVariantMap userInfo_;
    std::shared_ptr<const Error> underlying_;
};
