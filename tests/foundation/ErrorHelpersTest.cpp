/*
 * Checks how errors for unreadable files are built, how an error becomes one message for the user,
 * and how its chain of underlying errors is searched. Message cases get their errors from
 * withReason, while the chain is linked by shared pointers. Chain lookups are compared by address,
 * because they must hand back the very objects in the chain and not equal copies.
 */
#include "foundation/CocoaErrors.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"

#include <gtest/gtest.h>

namespace {

// A null string leaves its key out, while an empty one is stored, so the cases below can tell
// absent from blank texts.
Error withReason(const QString& reason, const QString& suggestion, const QString& description = {}) {
    QVariantMap info;
    if (!reason.isNull()) info.insert(Error::LocalizedFailureReasonKey, reason);
    if (!suggestion.isNull()) info.insert(Error::LocalizedRecoverySuggestionKey, suggestion);
    if (!description.isNull()) info.insert(Error::LocalizedDescriptionKey, description);
    return Error("Test", 1, info);
}

TEST(MVFileReadError, CorruptFileCarriesTheAlertTexts) {
    const Error corrupt = MVFileReadError(NSFileReadCorruptFileError);
    EXPECT_EQ(corrupt.domain(), NSCocoaErrorDomain);
    EXPECT_EQ(corrupt.code(), 259);
    EXPECT_EQ(corrupt.localizedDescription(), "Could not read file");
    EXPECT_EQ(localizedFormattedMessage(corrupt), "The file format is not supported.");

    // Another code is kept, but brings no alert texts.
    const Error other = MVFileReadError(4);
    EXPECT_EQ(other.code(), 4);
    EXPECT_TRUE(other.userInfo().isEmpty());
}

TEST(NSErrorMVError, FormattedMessageJoinsReasonAndSuggestionOrFallsBackToDescription) {
    struct Case {
        Error error;
        QString expected;
    };
    const Case cases[] = {
        {withReason("Broken.", "Try again.", "Desc"), "Broken. Try again."},
        {withReason("Broken.", "", "Desc"), "Broken."},
        {withReason({}, "Try again.", "Desc"), "Try again."},
        {withReason("", "", "Desc"), "Desc"},
        {withReason(" ", {}, "Desc"), " "},  // blanks are not empty
    };
    for (const Case& c : cases) EXPECT_EQ(localizedFormattedMessage(c.error), c.expected);
}

TEST(NSErrorMVError, ChainLookupsStartAtTheReceiver) {
    const auto root = std::make_shared<const Error>("Posix", 2);
    const auto middle = std::make_shared<const Error>(NSCocoaErrorDomain, 260, QVariantMap{}, root);
    const Error top(NSCocoaErrorDomain, 3072, {}, middle);

    EXPECT_EQ(underlyingError(top), middle);
    EXPECT_EQ(underlyingError(*root), nullptr);
    EXPECT_EQ(&rootUnderlyingError(top), root.get());
    EXPECT_EQ(&rootUnderlyingError(*root), root.get());

    // The receiver is tried first, so its own domain finds top itself. Asking for code 260 as well
    // makes the search pass over top, whose code is 3072, and stop at middle.
    EXPECT_EQ(underlyingErrorWithDomain(top, NSCocoaErrorDomain), &top);
    EXPECT_EQ(underlyingErrorWithDomain(top, "Posix"), root.get());
    EXPECT_EQ(underlyingErrorWithDomain(top, "Other"), nullptr);
    EXPECT_EQ(underlyingErrorWithDomain(top, NSCocoaErrorDomain, 260), middle.get());
    EXPECT_EQ(underlyingErrorWithDomain(top, NSCocoaErrorDomain, 3072), &top);
    EXPECT_TRUE(hasUnderlyingErrorDomain(top, "Posix", 2));
    EXPECT_FALSE(hasUnderlyingErrorDomain(top, "Posix", 3));
}

}  // namespace
