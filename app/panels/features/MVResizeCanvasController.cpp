/*
 * Holds the canvas within the pixel budget: when a changed side makes the area too large, that
 * side is shortened and the other stays as it is.
 */
#include "app/panels/features/MVResizeCanvasController.h"

#include "app/panels/features/MVFeatureRows.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"

const QString MVResizeCanvasController::TooLargeFormat =
    QStringLiteral("The image is too large. Max image size (width * height) is %d megapixels");

MVResizeCanvasController::MVResizeCanvasController(QWidget* parent) : MVResizeController(parent) {
    setWindowTitle(QStringLiteral("Resize Canvas"));
}

void MVResizeCanvasController::addRows() {
    rows().addChoiceRow(QStringLiteral("anchor"), KivOptionLists::canvasAnchors());
}

void MVResizeCanvasController::lengthChanged(const QString& key) {
    const bool width = key == QStringLiteral("width");
    if (!width && key != QStringLiteral("height")) return;
    const auto properties = boundProperties();
    const double budget = maxImagePixels();
    const double w = properties->floatPixelsForKey(QStringLiteral("width"));
    const double h = properties->floatPixelsForKey(QStringLiteral("height"));
    // Past this test neither side is zero, since their product exceeds a positive budget, so the
    // division below is defined. With a budget of 16000000 and a height of 4000, a width of 5000
    // is cut to 4000.
    if (budget <= 0 || w * h <= budget) return;
    setLengthInPixels(key, budget / (width ? h : w), true);
    // The integer division drops the fraction: 16777216 pixels are reported as 16.
    const auto megapixels = static_cast<qint64>(budget) / 1000000;
    KivRequestShowInfoBar(QString(TooLargeFormat).replace(QStringLiteral("%d"), QString::number(megapixels)), true);
}
