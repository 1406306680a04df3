/*
 * Builds the wand's row from segments, a slider and a switch, added in display order under string
 * keys. The tolerance slider alone passes a third argument instead of the default.
 */
#include "app/panels/options/MVSelectMagicWandToolController.h"

#include "app/panels/options/MVToolOptionsStrip.h"

QWidget* MVSelectMagicWandToolController::loadView() {
    MVToolOptionsStrip strip(new QWidget());
    strip.addSegments(QStringLiteral("combineMode"));
    strip.addSlider(QStringLiteral("tolerance"), QStringLiteral("Tolerance"), 120);
    strip.addSegments(QStringLiteral("sample"));
    strip.addSwitch(QStringLiteral("contiguous"), QStringLiteral("Contiguous"));
    strip.addSegments(QStringLiteral("edge"));
    strip.addStretch();
    return strip.view();
}
