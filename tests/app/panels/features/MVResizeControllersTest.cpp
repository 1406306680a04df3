// The resize dialogs through their real fields: the pixel budget holds while a
// size is typed, proportions follow the starting size, and the canvas resize
// places the old content by its anchor.
#include "app/panels/features/KivResizeCanvasFeature.h"
#include "app/panels/features/KivResizeImageFeature.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/panels/features/MVFeatureRows.h"
#include "app/panels/features/MVResizeCanvasController.h"
#include "app/panels/features/MVResizeImageController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Types `text` into the field and finishes it with Tab, as a user leaving it.
void typeInto(QDoubleSpinBox* field, const QString& text) {
    // A failed check here returns from this helper alone, so the calling test carries on with its
    // own expectations.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The old text is selected first, so the typed keys replace it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    // interpretText turns the typed text into the field's value at once, so the caller can check
    // the result on its next line.
    field->interpretText();
}

// Each test opens one dialog over a fresh image under known size limits and collects the info bar
// messages posted meanwhile. The storage manager, notification center, timers and media clock are
// shared by the whole process, so SetUp puts them in a known state and TearDown gives them back.
class ResizeDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        MainTimer::reset();
        // With the clock on manual, time moves only when a test advances it, so nothing here
        // depends on the machine's speed.
        MediaClock::setManual(0);
        KivStorageManager::sharedInstance().setMaxImageSize(16384);
        KivStorageManager::sharedInstance().setMaxImagePixels(44000000);
        // The address of infoBar_ serves as the observer's identity, and TearDown must pass the
        // same address to remove it. The callback holds this, so it must not outlive the fixture.
        NotificationCenter::defaultCenter()->addObserver(
            &infoBar_, KivInfoBarRequestNotification, nullptr,
            [this](const Notification& n) { infoBar_.push_back(n.object().toMap().value("text").toString()); });
        window_.show();
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(&infoBar_);
        // The dialog goes before the storage manager and the notification center are reset, so it
        // is destroyed while those it worked with still exist. A test that never opened a dialog
        // deletes null, which does nothing.
        delete dialog_;
        MainTimer::reset();
        MediaClock::reset();
        KivStorageManager::resetSharedInstance();
        NotificationCenter::resetDefaultCenter();
    }

    // The feature wraps image_, so the image is made first, and the dialog receives its feature
    // before it is presented. dialog_ keeps the dialog for the helpers below and for TearDown,
    // while the return value has the concrete type for calls such as doneButton().
    template <class Feature, class Dialog>
    Dialog* open(CGSize size) {
        image_ = KivImage3::initWithSize(size);
        auto* dialog = new Dialog(&window_);
        dialog->setFeaturable(KivMerger::makeWithImage<Feature>(image_));
        dialog->present();
        dialog_ = dialog;
        return dialog;
    }
    // Fields are found by object name, the key plus "Field", so "width" finds "widthField". A name
    // that doesn't exist gives null, which typeInto checks but a direct call to value() does not.
    QDoubleSpinBox* field(const char* key) const {
        return dialog_->findChild<QDoubleSpinBox*>(QString::fromUtf8(key) + "Field");
    }
    std::shared_ptr<KivProperties> properties() const { return dialog_->featurable()->properties(); }
    // This reads the feature's size in pixels whatever unit the fields show: with centimetres
    // chosen a field may read 25.4 while this still gives 720.
    double pixels(const char* key) const { return properties()->floatPixelsForKey(QString::fromUtf8(key)); }

    QWidget window_;
    std::shared_ptr<KivImage3> image_;
    MVFeatureController* dialog_ = nullptr;
    std::vector<QString> infoBar_;
};

// At 4:3 a width of 8000 asks for a height of 6000, which is 48,000,000 pixels against a budget of
// 44,000,000. Both sides shrink together to the largest 4:3 size that fits: the width is the
// square root of 44,000,000 × 4 / 3.
TEST_F(ResizeDialogs, ProportionalWidthPastTheBudgetFitsBothSidesToIt) {
    auto* dialog = open<KivResizeImageFeature, MVResizeImageController>(CGSizeMake(4000, 3000));
    EXPECT_EQ(dialog->doneButton()->text(), "Resize");
    EXPECT_EQ(field("width")->value(), 4000);
    typeInto(field("width"), "8000");
    // About 7659.4 × 5744.6, kept whole and within the budget.
    EXPECT_NEAR(pixels("width"), 7659.4, 1.0);
    EXPECT_NEAR(pixels("height"), 5744.6, 1.0);
    // Rounding each side to the nearest whole pixel would not do: 7659 × 5745 is 44,000,955, just
    // over the budget, whereas 7659 × 5744 is 43,993,296.
    EXPECT_LE(pixels("width") * pixels("height"), 44000000.0);
    EXPECT_EQ(field("height")->value(), pixels("height"));
    EXPECT_TRUE(infoBar_.empty());
    // Within the budget the other side follows the starting proportions.
    typeInto(field("height"), "300");
    // 300 × 4000 / 3000 = 400.
    EXPECT_EQ(pixels("width"), 400);
    EXPECT_EQ(dialog->sizeInPixelLabel()->text(), "400 x 300 px");
}

TEST_F(ResizeDialogs, ATypedSideBeyondTheLargestIsCutToItAndStaysWhenTheAreaAllows) {
    // The budget is raised before the dialog opens so that the side limit can be seen alone: 3000
    // × 16384 is 49,152,000 pixels, too many for 44,000,000 but within 64,000,000.
    KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
    open<KivResizeImageFeature, MVResizeImageController>(CGSizeMake(3000, 2000));
    auto* proportional = dialog_->findChild<QCheckBox*>("scaleProportionallyField");
    ASSERT_NE(proportional, nullptr);
    EXPECT_TRUE(proportional->isChecked());
    proportional->setFocus();
    // The box is toggled with the space bar, so the change has to travel through the dialog to
    // reach the property checked next.
    QTest::keyClick(proportional, Qt::Key_Space);
    EXPECT_FALSE(properties()->boolForKey("scaleProportionally"));
    typeInto(field("height"), "20000");
    EXPECT_EQ(pixels("height"), 16384);
    EXPECT_EQ(pixels("width"), 3000);
    // Without proportions a side past the budget is cut alone.
    typeInto(field("width"), "5000");
    // 5000 × 16384 is 81,920,000 pixels, over the budget. The width was typed last, so it gives
    // way to 64,000,000 / 16384 = 3906.25, cut to 3906, and the height keeps its value.
    EXPECT_EQ(pixels("width"), 3906);
    EXPECT_EQ(pixels("height"), 16384);
    // Proportions on again: the starting size comes back.
    QTest::keyClick(proportional, Qt::Key_Space);
    EXPECT_EQ(pixels("width"), 3000);
    EXPECT_EQ(pixels("height"), 2000);
    // The field must follow as well, although the change came from the checkbox and not from
    // typing.
    EXPECT_EQ(field("width")->value(), 3000);
}

TEST_F(ResizeDialogs, TheUnitsRowShowsBothSidesInCentimetresWithoutChangingTheSize) {
    open<KivResizeCanvasFeature, MVResizeCanvasController>(CGSizeMake(720, 360));
    // At 72 pixels per inch, 720 × 360 pixels are 10 × 5 inches, which is 25.4 × 12.7 cm. The
    // resolution is set after the dialog opens, so the conversion has to use the image's value at
    // the time the unit changes.
    image_->properties()->setInteger(72, "resolution");
    auto* units = dialog_->findChild<QComboBox*>("unitsField");
    ASSERT_NE(units, nullptr);
    // The entry is found by its stored value, not by its row, so reordering the list does not
    // disturb the test.
    units->setCurrentIndex(units->findData(2));  // cm
    EXPECT_NEAR(field("width")->value(), 25.4, 0.01);
    EXPECT_NEAR(field("height")->value(), 12.7, 0.01);
    EXPECT_TRUE(field("width")->suffix().contains("cm"));
    // Half a pixel of tolerance allows for rounding in the conversion, but not for a size that has
    // moved to another whole pixel.
    EXPECT_NEAR(pixels("width"), 720, 0.5);
    EXPECT_NEAR(pixels("height"), 360, 0.5);
}

TEST_F(ResizeDialogs, ACanvasPastTheBudgetCutsTheSideTypedLastAndSaysTheLimit) {
    KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
    open<KivResizeCanvasFeature, MVResizeCanvasController>(CGSizeMake(1000, 800));
    typeInto(field("width"), "16384");
    // 16384 × 800 is 13,107,200 pixels, within the budget, so the first side passes without a
    // message. Only the second one, asking for 16384 × 16384, goes past it.
    EXPECT_TRUE(infoBar_.empty());
    typeInto(field("height"), "16384");
    // 64,000,000 / 16384 = 3906.25, kept whole and within the budget.
    EXPECT_EQ(pixels("height"), 3906);
    EXPECT_EQ(pixels("width"), 16384);
    // Exactly one message is expected, and the assertion also protects the access to the first
    // element below.
    ASSERT_EQ(infoBar_.size(), 1u);
    EXPECT_EQ(infoBar_[0], "The image is too large. Max image size (width * height) is 64 megapixels");
}

// A document of 1000 × 800 on the real graph, red all over.
class ResizeOnTheGraph : public DocumentGraphTest {
protected:
    ResizeOnTheGraph() : DocumentGraphTest(CGSizeMake(1000, 800)) {}
    void SetUp() override {
        DocumentGraphTest::SetUp();
        MainTimer::reset();
        MediaClock::setManual(0);
        KivStorageManager::sharedInstance().setMaxImageSize(16384);
        KivStorageManager::sharedInstance().setMaxImagePixels(64000000);
        // Red exactly over the canvas, nothing beyond it.
        const auto layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> red(std::size_t(1000) * 800 * 4, 0);
        // Only bytes 0 and 3 of each four-byte pixel are set, red and alpha, which makes an opaque
        // red. Green and blue keep the zero they were filled with.
        for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(red.data(), KivPixelFormat::RGBA8, CGSizeMake(1000, 800),
                                                              1000 * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, 0);
        image->activateMerger(layer);
        window.show();
    }
    void TearDown() override {
        MainTimer::reset();
        MediaClock::reset();
        KivStorageManager::resetSharedInstance();
        DocumentGraphTest::TearDown();
    }
    MVResizeImageController* openResizeImage() {
        auto* dialog = new MVResizeImageController(&window);
        dialog->setFeaturable(KivMerger::makeWithImage<KivResizeImageFeature>(image));
        dialog->present();
        return dialog;
    }
    QWidget window;
};

TEST_F(ResizeOnTheGraph, ResizeWaitsForTheIndicatorAndThenResizesInOneUndoStep) {
    auto* dialog = openResizeImage();
    typeInto(dialog->findChild<QDoubleSpinBox*>("widthField"), "500");
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_NE(dialog->activityIndicator(), nullptr);
    EXPECT_TRUE(dialog->activityIndicator()->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    // Return has only shown the indicator so far. The image keeps its old size until the clock
    // moves on.
    EXPECT_EQ(image->size().width, 1000);
    // A second Return while it waits changes nothing.
    QTest::keyClick(dialog, Qt::Key_Return);
    MediaClock::advance(0.02);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(image->size().width, 500);
    // Only the width was typed. The height follows in proportion: 500 × 800 / 1000 = 400.
    EXPECT_EQ(image->size().height, 400);
    EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Resize Image"));
    image->undoManager()->undo();
    // A single undo reaches the starting width, so the second Return did not add a resize of its
    // own.
    EXPECT_EQ(image->size().width, 1000);
}

TEST_F(ResizeOnTheGraph, CancelWhileTheResizeWaitsResizesNothing) {
    auto* dialog = openResizeImage();
    typeInto(dialog->findChild<QDoubleSpinBox*>("widthField"), "500");
    QTest::keyClick(dialog, Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // This is the same step of time that lets the waiting resize run in the test above, so a
    // resize still pending after Escape would show in the width.
    MediaClock::advance(0.02);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(image->size().width, 1000);
}

// Resized to 1200 × 1000: where the old content lands in the composite for two anchors.
TEST_F(ResizeOnTheGraph, TheOldContentLandsWhereTheAnchorPutsIt) {
    struct Case {
        int anchor;
        int left, top;  // where the old content's top left lands
    };
    // The canvas grows by 200 in each direction. Anchor 9 puts all of it to the left and above, so
    // the content starts at (200, 200); anchor 1 shares it equally between the sides, which gives
    // (100, 100).
    for (const Case c : {Case{9, 200, 200}, Case{1, 100, 100}}) {
        SCOPED_TRACE(c.anchor);
        auto* dialog = new MVResizeCanvasController(&window);
        dialog->setFeaturable(KivMerger::makeWithImage<KivResizeCanvasFeature>(image));
        dialog->present();
        auto* anchor = dialog->findChild<QComboBox*>("anchorField");
        ASSERT_NE(anchor, nullptr);
        anchor->setCurrentIndex(anchor->findData(c.anchor));
        typeInto(dialog->findChild<QDoubleSpinBox*>("widthField"), "1200");
        typeInto(dialog->findChild<QDoubleSpinBox*>("heightField"), "1000");
        QTest::keyClick(dialog, Qt::Key_Return);
        // The clock is not advanced here: the canvas resize is done by the time Return has been
        // handled, unlike the image resize above.
        ASSERT_EQ(image->size().width, 1200);
        EXPECT_EQ(undoTitle(*image->undoManager()), QStringLiteral("Resize Canvas"));
        const QImage composite = image->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(composite.size(), QSize(1200, 1000));
        const auto alpha = [&](int x, int y) { return qAlpha(composite.pixel(x, y)); };
        // The probes straddle the edges: one pixel left of the content and one above it must be
        // clear, while its first and last pixels must be opaque. A shift by a single pixel in
        // either direction fails.
        EXPECT_EQ(alpha(c.left - 1, c.top + 10), 0);
        EXPECT_EQ(alpha(c.left + 10, c.top - 1), 0);
        EXPECT_EQ(alpha(c.left, c.top), 255);
        EXPECT_EQ(qRed(composite.pixel(c.left, c.top)), 255);
        EXPECT_EQ(alpha(c.left + 999, c.top + 799), 255);
        // For anchor 9 the content ends at 200 + 1000 = 1200, the edge of the canvas, and there is
        // no pixel beyond it to read. For anchor 1 it ends at 1100, so column 1100 must be clear.
        if (c.left + 1000 < 1200) {
            EXPECT_EQ(alpha(c.left + 1000, c.top + 10), 0);
        }
        if (c.top + 800 < 1000) {
            EXPECT_EQ(alpha(c.left + 10, c.top + 800), 0);
        }
        // Both cases use the same image, so the second needs the 1000 × 800 canvas back. The
        // assertion below ends the test if it did not return.
        image->undoManager()->undo();
        ASSERT_EQ(image->size().width, 1000);
    }
}

}  // namespace
