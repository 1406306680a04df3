/*
 * Drives a print dialog as a user would, by clicking its button and then ending the system print
 * dialog, and judges the outcome by the PDF that is or is not written. The fixture connects the
 * dialog to a feature that holds paper type and orientation, a delegate that records dismissals,
 * and a fixed picture. Each test presents the dialog with its settings, clicks, and then accepts
 * or rejects the system dialog. Accepted pages are turned into a bitmap to check their colours.
 */
#include "app/export/MVPrintController.h"

#include "ExportTestSupport.h"
#include "app/export/KivPrintFeature.h"
#include "app/panels/features/MVFeatureControllerDelegate.h"
#include "engine/properties/KivProperties.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the reasons in order, so comparing with a one-element vector also proves that the
// dismissal was reported exactly once.
struct Dismissals : MVFeatureControllerDelegate {
    void featureControllerDidDismiss(MVFeatureController&, unsigned reason) override { reasons.push_back(reason); }
    std::vector<unsigned> reasons;
};

// Saturated colours that turn into different greys.
QImage colourful() {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 200; ++y)
        for (int x = 150; x < 300; ++x) image.setPixel(x, y, y < 100 ? qRgb(0, 200, 40) : qRgb(30, 60, 250));
    return image;
}

class MVPrintControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.show();
        feature_ = KivMerger::makeWithImage<KivPrintFeature>(nullptr);
        dialog_ = new MVPrintController(&window_);
        dialog_->setFeaturable(feature_);
        dialog_->setDelegate(dismissals_);
        dialog_->setCompositeSource([] { return colourful(); });
        pdf_ = QDir(testsupport::makeTemporaryDirectory()).filePath("printed.pdf");
    }
    // Runs before the members are destroyed, so the dialog goes while window_, feature_ and
    // dismissals_ still exist.
    void TearDown() override { delete dialog_; }

    void present(int paperType, int orientation) {
        feature_->properties()->setInteger(paperType, "paperType");
        feature_->properties()->setInteger(orientation, "orientation");
        dialog_->present();
        // The output is redirected before any click, so accepting the system dialog writes pdf_
        // instead of reaching a real printer.
        dialog_->printer().setOutputFormat(QPrinter::PdfFormat);
        dialog_->printer().setOutputFileName(pdf_);
    }
    QPrintDialog* clickPrint() {
        QTest::mouseClick(dialog_->doneButton(), Qt::LeftButton);
        return dialog_->printDialog();
    }

    QWidget window_;
    std::shared_ptr<KivPrintFeature> feature_;
    std::shared_ptr<Dismissals> dismissals_ = std::make_shared<Dismissals>();
    MVPrintController* dialog_ = nullptr;
    QString pdf_;
};

TEST_F(MVPrintControllerTest, CancellingTheSystemDialogLeavesThePrintDialogOpen) {
    present(1, 1);
    EXPECT_EQ(dialog_->doneButton()->text(), "Print");
    QPrintDialog* system = clickPrint();
    ASSERT_TRUE(system);
    system->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(QFile::exists(pdf_));
    EXPECT_TRUE(dismissals_->reasons.empty());
    // A second click must bring up a system dialog again, so a cancelled attempt may not block the
    // next one.
    EXPECT_TRUE(clickPrint());
}

// Paper type 3 and orientation 2: one landscape page, every pixel grey.
TEST_F(MVPrintControllerTest, PlainGreyscaleLandscapePrintsAGreyLandscapePage) {
    present(3, 2);
    EXPECT_EQ(dialog_->paperTypeBox()->currentText(), "Plain Grayscale");
    QPrintDialog* system = clickPrint();
    ASSERT_TRUE(system);
    system->done(QDialog::Accepted);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dismissals_->reasons, std::vector<unsigned>{MVFeatureController::DismissedByDone});

    const exporttests::PDFInfo info = exporttests::pdfInfo(pdf_);
    EXPECT_EQ(info.pages, 1);
    EXPECT_GT(info.width, info.height);
    const QString stem = QFileInfo(pdf_).path() + "/page";
    // With -singlefile the tool adds no page number, so the result is exactly the stem plus .ppm.
    // At 24 dots per inch the bitmap is small enough to check every pixel.
    exporttests::runTool("pdftoppm", {"-r", "24", "-singlefile", pdf_, stem});
    const QImage page(stem + ".ppm");
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
    int darker = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            // White paper is 255 and does not count. By Qt's qGray weights the picture's red,
            // green and blue would come to 87, 106 and 79, all below 200.
            darker += qRed(p) < 200;
        }
    // The picture is there, not a blank page.
    EXPECT_GT(darker, page.width() * page.height() / 4);
}

TEST_F(MVPrintControllerTest, ColourPortraitKeepsItsColours) {
    present(1, 1);
    clickPrint()->done(QDialog::Accepted);
    const exporttests::PDFInfo info = exporttests::pdfInfo(pdf_);
    EXPECT_LT(info.width, info.height);
    const QString stem = QFileInfo(pdf_).path() + "/page";
    exporttests::runTool("pdftoppm", {"-r", "24", "-singlefile", pdf_, stem});
    const QImage page(stem + ".ppm");
    // This point lies in the left half of the picture, which is pure red, so red must be high and
    // green low.
    const QRgb middleLeft = page.pixel(page.width() / 4, page.height() / 2);
    EXPECT_GT(qRed(middleLeft), 200);
    EXPECT_LT(qGreen(middleLeft), 60);
}

}  // namespace
