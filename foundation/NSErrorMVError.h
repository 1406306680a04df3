#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>

// Reading nested errors: an error's chain starts at the error itself and follows
// each error's underlying error.

// The failure reason and the recovery suggestion, each left out when empty, joined
// by one blank; the localized description when both are empty. The text of alerts.
QString localizedFormattedMessage(const Error& error);

// The error directly underneath, or null.
std::shared_ptr<const Error> underlyingError(const Error& error);

// The last error of the chain: `error` itself when nothing lies underneath.
// The reference stays valid while `error` lives.
const Error& rootUnderlyingError(const Error& error);

// The first error of the chain (`error` included) in `domain` (and with `code`),
// or null. The pointer stays valid while `error` lives.
const Error* underlyingErrorWithDomain(const Error& error, const QString& domain);
const Error* underlyingErrorWithDomain(const Error& error, const QString& domain, qint64 code);

// Whether some error of the chain has `domain` and `code` (cancellations, specific
// file errors anywhere in a nested error).
bool hasUnderlyingErrorDomain(const Error& error, const QString& domain, qint64 code);
