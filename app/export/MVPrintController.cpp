/*
 * Lets the user pick paper type and orientation, and prints a composite through the system print
 * dialog. The boxes are filled from the feature and then connected, so that later changes are
 * written to its properties. Pressing Print fetches the composite, sets up the printer and opens
 * the system dialog without blocking; accepting that dialog draws the stored composite, and only a
 * successful print reaches the base class's done().
 */
#include "app/export/MVPrintController.h"

#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/export/KivPrintFeature.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Gives a null image when there is no active image or it has no content, which done() takes as
// nothing to print.
QImage activeComposite() {
    const auto image = MVDocumentController::sharedDocumentController()->activeImage();
    const auto kivImage = image ? image->kivImage() : nullptr;
    return kivImage ? kivImage->exportOSImage() : QImage();
}

}  // namespace

MVPrintController::MVPrintController(QWidget* parent)
    : MVFeatureController(parent), compositeSource_(activeComposite),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(QStringLiteral("Print"));
    paperType_ = new QComboBox(this);
    paperType_->addItems({QStringLiteral("Plain"), QStringLiteral("Photo"), QStringLiteral("Plain Grayscale"),
                          QStringLiteral("Photo Grayscale")});
    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    rowsLayout()->addRow(QStringLiteral("Paper Type"), paperType_);
    rowsLayout()->addRow(QStringLiteral("Orientation"), orientation_);
}

MVPrintController::~MVPrintController() = default;

std::shared_ptr<KivPrintFeature> MVPrintController::printFeature() const {
    // Null when the feature is absent or of another kind; done() then falls back to portrait and
    // colour.
    return std::dynamic_pointer_cast<KivPrintFeature>(featurable());
}

void MVPrintController::configure() {
    MVFeatureController::configure();
    const auto feature = printFeature();
    if (!feature) return;
    // Stored paper types count from 1 and rows from 0: a stored 3 selects row 2, and a stored 9 is
    // clamped to 4, row 3.
    paperType_->setCurrentIndex(std::clamp(feature->paperType(), 1, 4) - 1);
    orientation_->setCurrentIndex(feature->isLandscape() ? 1 : 0);
    const auto properties = feature->properties();
    // Connected after the rows are set, so that showing the stored values does not write them
    // back.
    connect(paperType_, &QComboBox::currentIndexChanged, this,
            [properties](int index) { properties->setInteger(index + 1, QStringLiteral("paperType")); });
    connect(orientation_, &QComboBox::currentIndexChanged, this,
            [properties](int index) { properties->setInteger(index + 1, QStringLiteral("orientation")); });
}

void MVPrintController::done() {
    // A second press while the system dialog is up would replace the composite and open another
    // dialog.
    if (printDialog_ && printDialog_->isVisible()) return;
    composite_ = compositeSource_ ? compositeSource_() : QImage();
    if (composite_.isNull()) return;
    const auto feature = printFeature();
    const bool landscape = feature && feature->isLandscape();
    const bool greyscale = feature && feature->isGreyscale();
    // Set before the dialog is made, so that it starts from these choices.
    printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer_->setColorMode(greyscale ? QPrinter::GrayScale : QPrinter::Color);
    printDialog_ = new QPrintDialog(printer_.get(), this);
    // The dialog deletes itself on closing, and the QPointer then turns null, which the visibility
    // test above relies on.
    printDialog_->setAttribute(Qt::WA_DeleteOnClose);
    printDialog_->setWindowModality(Qt::WindowModal);
    connect(printDialog_, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) printAccepted();
    });
    printDialog_->open();
}

void MVPrintController::printAccepted() {
    // Read from the printer and not the feature, because the system dialog can change the colour
    // mode.
    const bool greyscale = printer_->colorMode() == QPrinter::GrayScale;
    // Taken out of the member, so the picture is not kept after the attempt, whether or not it
    // prints.
    const QImage composite = std::exchange(composite_, QImage());
    if (!printComposite(*printer_, composite, greyscale)) return;
    MVFeatureController::done();
}

bool MVPrintController::printComposite(QPrinter& printer, const QImage& composite, bool greyscale) {
    if (composite.isNull()) return false;
    QImage flat(composite.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The block ends this painter before the picture is converted or drawn elsewhere.
        QPainter over(&flat);
        over.drawImage(0, 0, composite);
    }
    if (greyscale) flat = flat.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = painter.viewport();
    // A 4000 by 3000 picture on a 2400 by 3300 page becomes 2400 by 1800, placed 750 down to
    // centre it.
    const QSize fitted = flat.size().scaled(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.x() + (page.width() - fitted.width()) / 2, page.y() + (page.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, flat);
    return painter.end();
}
