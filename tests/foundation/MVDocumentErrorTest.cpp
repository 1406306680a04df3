/*
 * Pins down the document errors a user gets to see: which texts a code carries, which userInfo key
 * holds them, and how values are filled in. Codes are split between two functions, one for fixed
 * texts and one that needs an info map, and each leaves userInfo empty for the codes it does not
 * cover. The last test follows how errors are stacked on one another as causes.
 */
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"

#include <gtest/gtest.h>

namespace {

TEST(MVDocumentError, FixedCodesCarryTheirTextsUnderTheirKeys) {
    struct Case {
        qint64 code;
        QString description;
        QString key;
        QString second;
    };
    const QString& reason = Error::LocalizedFailureReasonKey;
    const QString& suggestion = Error::LocalizedRecoverySuggestionKey;
    const Case cases[] = {
        {100, "Could not write file", reason, "Failed to create the zip archive."},
        {101, "Could not import file", reason, "Failed to import the document."},
        {102, "Missing layer file", suggestion, "A missing layer has been replaced with an empty one."},
        {104, "Missing data.json file", suggestion, "Cannot read document properties."},
        {105, "Corrupted document", suggestion, "Failed to open the document."},
        {108, "Could not delete file", suggestion, "Cannot delete an open document."},
    };
    for (const Case& c : cases) {
        const Error error = MVDocumentError(c.code);
        EXPECT_EQ(error.domain(), "org.morvessan.morvessan.error");
        EXPECT_EQ(error.code(), c.code);
        // Two entries are the description and either a reason or a suggestion, so a code that
        // gained both would fail here.
        EXPECT_EQ(error.userInfo().size(), 2) << c.code;
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(error.userInfo().value(c.key).toString(), c.second) << c.code;
        // The formatted message is the second text whichever key holds it: the reason for 100, the
        // suggestion for 102.
        EXPECT_EQ(localizedFormattedMessage(error), c.second);
    }
    // Codes whose texts need values get none from the plain function, and the
    // fixed codes none from the one with values.
    for (qint64 code : {103, 106, 107, 99, 109}) {
        EXPECT_TRUE(MVDocumentError(code).userInfo().isEmpty()) << code;
        EXPECT_EQ(MVDocumentError(code).domain(), MVDocumentErrorDomain);
    }
    EXPECT_TRUE(MVDocumentErrorWithInfo(104, {{"fonts", QStringList{"A"}}}).userInfo().isEmpty());
}

TEST(MVDocumentError, CodesWithValuesFillTheirPlaceholders) {
    struct Case {
        qint64 code;
        QVariantMap info;
        QString description;
        QString suggestion;
    };
    // Megapixels are cut off, not rounded: 44999999 pixels read as 44. The font list is joined
    // with a comma and a space, and for 107 the caller's text becomes the suggestion unchanged.
    const Case cases[] = {
        {103, {{"fonts", QStringList{"A", "B"}}}, "Missing font files",
         "Missing fonts (A, B) have been replaced with an available font."},
        {103, {{"fonts", QStringList{"A"}}}, "Missing font files",
         "Missing fonts (A) have been replaced with an available font."},
        {106, {{"maxPixels", 64000000}}, "Sorry, the image size exceeds max canvas size for your device (64 megapixels)",
         "Image is too large"},
        {106, {{"maxPixels", 44999999}}, "Sorry, the image size exceeds max canvas size for your device (44 megapixels)",
         "Image is too large"},
        {107, {{"maxPixelsRescale", "Scaled to 16 megapixels."}}, "Image is too large", "Scaled to 16 megapixels."},
    };
    for (const Case& c : cases) {
        const Error error = MVDocumentErrorWithInfo(c.code, c.info);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(error.userInfo().value(Error::LocalizedRecoverySuggestionKey).toString(), c.suggestion);
    }
}

TEST(MVDocumentError, ChainingPutsTheNewErrorInFrontOnlyWhenItHasNothingBeneath) {
    const Error file(NSCocoaErrorDomain, 260);
    EXPECT_FALSE(MVErrorWithUnderlyingError(Error(), Error()));
    EXPECT_EQ(MVErrorWithUnderlyingError(Error(), file).code(), 260);
    EXPECT_EQ(MVErrorWithUnderlyingError(MVDocumentError(104), Error()).underlyingError(), nullptr);

    const Error chained = MVErrorWithUnderlyingError(MVDocumentError(104), file);
    EXPECT_EQ(chained.code(), 104);
    EXPECT_EQ(chained.localizedDescription(), "Missing data.json file");
    ASSERT_NE(chained.underlyingError(), nullptr);
    EXPECT_EQ(chained.underlyingError()->code(), 260);

    // A third error with nothing beneath goes in front; one that already has a
    // cause stays as it is and the slot's chain is dropped.
    Error slot = chained;
    // The slot is both input and output: it held 104 over 260 and now holds 259 over 104 over 260.
    // The domain search below therefore has to go two levels down.
    EXPECT_FALSE(MVChainError(&slot, MVFileReadError(259)));
    EXPECT_EQ(slot.code(), 259);
    EXPECT_EQ(slot.underlyingError()->code(), 104);
    EXPECT_TRUE(hasUnderlyingErrorDomain(slot, NSCocoaErrorDomain, 260));

    const Error withCause = MVErrorWithUnderlyingError(MVDocumentError(100), Error("Posix", 28));
    // withCause already has the Posix error beneath it, so chained is not attached and that cause
    // stays.
    EXPECT_EQ(MVErrorWithUnderlyingError(withCause, chained).underlyingError()->domain(), "Posix");
    // A null slot is accepted, and the result is false as before.
    EXPECT_FALSE(MVChainError(nullptr, withCause));
}

}  // namespace
