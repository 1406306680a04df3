/*
 * Moves pictures between a fake clipboard and documents through MVPasteboardController. The
 * fixture installs the fake as the general pasteboard, so a test puts bytes in it, calls the
 * controller and reads back the completion reports, the alerts and the active image. Document
 * imports and copies to the clipboard are checked after settle(), while layer imports and refusals
 * of an empty clipboard are expected to report before the call returns. Several tests depend on
 * whether a completion handler is set, because that changes which failures raise an alert.
 */
#include "OpenerTestSupport.h"
#include "PictureTestSupport.h"
#include "TestPasteboard.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentImporter.h"
#include "app/documents/MVPasteboardController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"

#include <QBuffer>
#include <QPainter>

#include <optional>

namespace {

QImage sample(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200));
    // The block sits off centre, so a flipped or shifted copy differs from the original; for 64x48
    // it is 32x16 at (2, 3). The unnamed painter is destroyed at the end of this statement and so
    // has let go of the image before it is returned.
    QPainter(&image).fillRect(QRect(2, 3, width / 2, height / 3), QColor(240, 200, 10));
    return image;
}

class MVPasteboardControllerTest : public openertests::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        KivPasteboard::setGeneralPasteboard(pasteboard_);
    }
    void TearDown() override {
        // The general pasteboard is set through a static call, so the fake has to be taken out
        // again or later tests would still see it.
        KivPasteboard::setGeneralPasteboard(nullptr);
        ImportTest::TearDown();
    }
    void reportInto(std::vector<bool>& reports) {
        // The handler writes into the caller's vector by reference, so that vector must live until
        // the last report is in.
        controller_.setCompletionHandler([&reports](bool success) { reports.push_back(success); });
    }
    std::shared_ptr<KivImage3> activeImage() const { return documents_->activeKivImage(); }

    std::shared_ptr<picturetests::TestPasteboard> pasteboard_ = std::make_shared<picturetests::TestPasteboard>();
    MVPasteboardController controller_;
};

TEST_F(MVPasteboardControllerTest, TheClipboardImageBecomesADocumentEqualToIt) {
    const QImage image = sample(64, 48);
    pasteboard_->item = {{KivPasteboard::PNGType, picturetests::png(image)}};
    ASSERT_TRUE(controller_.canCopyFromPasteboard());
    std::vector<bool> reports;
    reportInto(reports);
    controller_.copyImageAsDocumentFromPasteboard();
    settle();
    ASSERT_EQ(reports, std::vector<bool>{true});
    ASSERT_EQ(shown_.size(), 1u);
    ASSERT_TRUE(activeImage());
    EXPECT_TRUE(picturetests::imagesNear(activeImage()->getOSImageWithMaxSize(activeImage()->size(), 1), image,
                                         "ClipboardDocument", 1));
    // The progress alert of the import must be gone once it has finished.
    EXPECT_TRUE(app_->progressAlerts().empty());
}

TEST_F(MVPasteboardControllerTest, AnOversizedImageIsARescaledDocumentButNoLayer) {
    pasteboard_->item = {{KivPasteboard::PNGType, picturetests::png(sample(80, 60))}};
    // The 80x60 picture has 4800 pixels, four times the limit of 1200. Halving each side gives
    // 40x30, which is exactly 1200 and so still allowed.
    KivStorageManager::sharedInstance().setMaxImagePixels(1200);
    controller_.copyImageAsDocumentFromPasteboard();
    settle();
    ASSERT_EQ(shown_.size(), 1u);
    ASSERT_TRUE(activeImage());
    EXPECT_EQ(activeImage()->size(), CGSizeMake(40, 30));
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].first, "Image rescaled");
    // The notice names the original size, not the reduced one.
    EXPECT_TRUE(alertTexts()[0].second.contains("80x60")) << alertTexts()[0].second.toStdString();

    // The same picture as a layer is over the limit: refused with 106, nothing added.
    const auto before = activeImage()->allLayers().size();
    std::vector<bool> reports;
    reportInto(reports);
    controller_.copyImageAsLayerFromPasteboard();
    settle();
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_EQ(activeImage()->allLayers().size(), before);
    // A refused layer raises an alert although a handler is set. A failed document import with a
    // handler does not, as AFailedImportAlertsOnlyWithoutAHandlerAndReportsNo shows.
    ASSERT_EQ(alertTexts().size(), 2u);
    EXPECT_EQ(alertTexts()[1].first, "Import Error");
    EXPECT_TRUE(alertTexts()[1].second.contains("exceeds max canvas size")) << alertTexts()[1].second.toStdString();
}

TEST_F(MVPasteboardControllerTest, AClipboardImageWithinTheLimitBecomesOneUndoableLayer) {
    pasteboard_->item = {{KivPasteboard::PNGType, picturetests::png(sample(32, 32))}};
    controller_.copyImageAsDocumentFromPasteboard();
    settle();
    ASSERT_TRUE(activeImage());
    // The clipboard is exchanged after the document is open, so the layer comes from the smaller
    // picture and not from the one that made the document.
    pasteboard_->item = {{KivPasteboard::PNGType, picturetests::png(sample(10, 8))}};
    const auto before = activeImage()->allLayers().size();
    std::vector<bool> reports;
    reportInto(reports);
    controller_.copyImageAsLayerFromPasteboard();
    // There is no settle() before this check: the layer import has to be complete, report
    // included, when the call returns.
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(activeImage()->allLayers().size(), before + 1);
    EXPECT_EQ(undoTitle(*documents_->activeMVDocument()->imageUndoManager()), std::optional<QString>("Import Photo"));
}

// What an import that makes nothing reports, and whether it alerts, with and without a handler.
TEST_F(MVPasteboardControllerTest, AFailedImportAlertsOnlyWithoutAHandlerAndReportsNo) {
    // The item is labelled as PNG but its bytes cannot be decoded, so the import starts and then
    // fails.
    pasteboard_->item = {{KivPasteboard::PNGType, QByteArray("not a picture")}};
    controller_.copyImageAsDocumentFromPasteboard();
    settle();
    EXPECT_TRUE(shown_.empty());
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].first, "Import Error");

    std::vector<bool> reports;
    reportInto(reports);
    controller_.copyImageAsDocumentFromPasteboard();
    settle();
    EXPECT_EQ(reports, std::vector<bool>{false});
    // Still the one alert from the first attempt: with a handler set, the report takes the place
    // of the alert.
    EXPECT_EQ(alertTexts().size(), 1u);

    // An empty clipboard: refused at once, and no layer without a document either.
    pasteboard_->item.clear();
    EXPECT_FALSE(controller_.canCopyFromPasteboard());
    reportInto(reports);
    controller_.copyImageAsDocumentFromPasteboard();
    reportInto(reports);
    controller_.copyImageAsLayerFromPasteboard();
    // The first value is left from the failed import above; the other two come from the empty
    // clipboard and arrive without settle().
    EXPECT_EQ(reports, (std::vector<bool>{false, false, false}));
}

TEST_F(MVPasteboardControllerTest, APictureGoesToTheClipboardAsOnePNGItem) {
    const QImage image = sample(30, 20);
    std::vector<bool> reports;
    reportInto(reports);
    controller_.copyImageToPasteboard(image);
    settle();
    EXPECT_EQ(reports, std::vector<bool>{true});
    ASSERT_EQ(pasteboard_->item.size(), 1u);
    EXPECT_EQ(pasteboard_->item[0].first, KivPasteboard::PNGType);
    // PNG is lossless, so decoding the clipboard bytes must give back the picture that was handed
    // in.
    EXPECT_TRUE(picturetests::imagesNear(QImage::fromData(pasteboard_->item[0].second, "PNG"), image, "ToClipboard", 0));
}

TEST_F(MVPasteboardControllerTest, AControllerGoneBeforeItsAlertIsUpLeavesNoAlertBehind) {
    pasteboard_->item = {{KivPasteboard::PNGType, picturetests::png(sample(16, 16))}};
    for (const bool toClipboard : {false, true}) {
        SCOPED_TRACE(toClipboard);
        // A controller of its own is used here because the fixture's member lives until the end of
        // the test and could not be destroyed in the middle.
        auto gone = std::make_unique<MVPasteboardController>();
        bool reported = false;
        gone->setCompletionHandler([&reported](bool) { reported = true; });
        if (toClipboard) {
            gone->copyImageToPasteboard(sample(8, 8));
        } else {
            gone->copyImageAsDocumentFromPasteboard();
        }
        // Destroyed after the work has been started but before settle() runs what is pending.
        // Whatever was queued must cope with the controller being gone: no report, and no progress
        // alert left open.
        gone.reset();
        settle();
        EXPECT_FALSE(reported);
        EXPECT_TRUE(app_->progressAlerts().empty());
    }
}

TEST_F(MVPasteboardControllerTest, WarningAlertsNameTheImportTheNoticeOrTheDeepestError) {
    // The outer error says that the import failed and the inner one why. The title comes from the
    // outer error, the message from the inner one.
    const Error importError = MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile),
                                                         MVFileReadError(NSFileReadCorruptFileError));
    EXPECT_EQ(MVPasteboardController::warningAlertTexts(importError).first, "Import Error");
    EXPECT_EQ(MVPasteboardController::warningAlertTexts(importError).second,
              localizedFormattedMessage(MVFileReadError(NSFileReadCorruptFileError)));
    // The rescale notice travels as an error too and is told apart by its title.
    EXPECT_EQ(MVPasteboardController::warningAlertTexts(MVDocumentImporter::rescaleNotice({8, 8}, {4, 4})).first,
              "Image rescaled");
    const Error other = MVFileReadError(NSFileReadNoSuchFileError);
    // An error that is neither an import error nor the notice supplies the title through its own
    // description.
    EXPECT_EQ(MVPasteboardController::warningAlertTexts(other).first, other.localizedDescription());
}

}  // namespace
