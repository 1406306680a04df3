/*
 * Reads message texts from an error and searches the errors nested below it. The lookups by domain
 * and by domain with code share one walk, which starts at the given error and returns the
 * outermost match.
 */
#include "foundation/NSErrorMVError.h"

#include "foundation/NSStringAdditions.h"

#include <functional>

namespace {

// The result points into the chain and is not a copy, so the caller must keep the outer error
// alive while using it.
const Error* firstInChain(const Error& error, const std::function<bool(const Error&)>& matches) {
    for (const Error* current = &error; current; current = current->underlyingError().get()) {
        if (matches(*current)) return current;
    }
    return nullptr;
}

}  // namespace

QString localizedFormattedMessage(const Error& error) {
    QStringList parts;
    for (const QString& key : {Error::LocalizedFailureReasonKey, Error::LocalizedRecoverySuggestionKey}) {
        const QString text = error.userInfo().value(key).toString();
        if (!isEmptyString(text)) parts.append(text);
    }
    // The description is only a fallback: with a reason but no suggestion, the reason alone is
    // returned.
    if (parts.isEmpty()) return error.localizedDescription();
    return parts.join(QLatin1Char(' '));
}

std::shared_ptr<const Error> underlyingError(const Error& error) { return error.underlyingError(); }

const Error& rootUnderlyingError(const Error& error) {
    const Error* current = &error;
    while (current->underlyingError()) current = current->underlyingError().get();
    return *current;
}

const Error* underlyingErrorWithDomain(const Error& error, const QString& domain) {
    return firstInChain(error, [&](const Error& e) { return e.domain() == domain; });
}

const Error* underlyingErrorWithDomain(const Error& error, const QString& domain, qint64 code) {
    // Both values must match on the same error; a domain from one link and a code from another do
    // not count.
    return firstInChain(error, [&](const Error& e) { return e.domain() == domain && e.code() == code; });
}

bool hasUnderlyingErrorDomain(const Error& error, const QString& domain, qint64 code) {
    return underlyingErrorWithDomain(error, domain, code) != nullptr;
}
