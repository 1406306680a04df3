/*
 * Embeds a Qt colour dialog in a frame that starts hidden and passes the user's choices to a
 * handler, while colours set through `setColor` stay silent.
 */
#include "app/mainview/MVColorPanel.h"

#include <QColorDialog>
#include <QVBoxLayout>

MVColorPanel::MVColorPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MVColorPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    picker_ = new QColorDialog(this);
    // Without this flag a dialog is a window of its own, and the layout could not place it.
    picker_->setWindowFlags(Qt::Widget);
    picker_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    layout->addWidget(picker_);
    QObject::connect(picker_, &QColorDialog::currentColorChanged, this, [this](const QColor& chosen) {
        if (!settingColor_ && handler_) handler_(chosen);
    });
    hide();
}

void MVColorPanel::setColor(const QColor& color) {
    // The picker signals the change during the call below; the flag keeps it from the handler.
    settingColor_ = true;
    picker_->setCurrentColor(color);
    settingColor_ = false;
}

QColor MVColorPanel::color() const { return picker_->currentColor(); }
