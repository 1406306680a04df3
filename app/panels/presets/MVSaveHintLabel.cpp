/*
 * Builds the hint hidden and keeps at most one live hide timer: showFor replaces the timer of an
 * earlier call, and dismiss and the destructor cancel it.
 */
#include "app/panels/presets/MVSaveHintLabel.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/MainTimer.h"

MVSaveHintLabel::MVSaveHintLabel(QWidget* parent) : QLabel(QStringLiteral("Drag down to save"), parent) {
    setAlignment(Qt::AlignCenter);
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(14);
    setFont(font);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, qColorFromColor(morvessanLightGrayColor()));
    palette.setColor(QPalette::Window, qColorFromColor(morvessanDarkGrayColor()));
    setPalette(palette);
    hide();
}

MVSaveHintLabel::~MVSaveHintLabel() {
    if (hideTimer_) hideTimer_->invalidate();
}

void MVSaveHintLabel::showFor(double seconds) {
    show();
    raise();
    // An earlier timer would otherwise cut the new showing short: showFor(3) at 0 s and again at 1
    // s has to hide at 4 s, not 3.
    if (hideTimer_) hideTimer_->invalidate();
    hideTimer_ = MainTimer::scheduledTimer(seconds, [this] { hide(); });
}

void MVSaveHintLabel::dismiss() {
    if (hideTimer_) hideTimer_->invalidate();
    hideTimer_.reset();
    hide();
}
