#pragma once

#include "app/panels/features/MVFeatureController.h"

#include <QImage>
#include <QPointer>
#include <QPrintDialog>

#include <functional>
#include <memory>

class KivPrintFeature;
class QComboBox;
class QPrinter;

// The print dialog: paper type and orientation, and "Print", which opens the
// system print dialog for the active document's composite fitted to the page
// (greyscale for the greyscale papers, landscape for landscape). Printing
// closes the dialog as done; cancelling the system dialog, or a print that
// fails, leaves it open.
class MVPrintController : public MVFeatureController {
public:
    using CompositeSource = std::function<QImage()>;

    explicit MVPrintController(QWidget* parent = nullptr);
    ~MVPrintController() override;

    QString doneButtonTitle() const override { return QStringLiteral("Print"); }
    void done() override;

    // Where the composite comes from; by default the active document's.
    void setCompositeSource(CompositeSource source) { compositeSource_ = std::move(source); }
    // The printer the system dialog sets up (tests point its output at a file).
    QPrinter& printer() const { return *printer_; }
    QPrintDialog* printDialog() const { return printDialog_; }
    QComboBox* paperTypeBox() const { return paperType_; }
    QComboBox* orientationBox() const { return orientation_; }

    // Draws `composite` fitted and centred on the printer's page, over white,
    // in grey when asked; false when the printer could not be drawn on.
    [[nodiscard]] static bool printComposite(QPrinter& printer, const QImage& composite, bool greyscale);

protected:
    void configure() override;

private:
    std::shared_ptr<KivPrintFeature> printFeature() const;
    void printAccepted();

    CompositeSource compositeSource_;
    std::unique_ptr<QPrinter> printer_;
    QPointer<QPrintDialog> printDialog_;
    QComboBox* paperType_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QImage composite_;
};
