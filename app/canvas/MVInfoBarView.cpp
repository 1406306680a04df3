#include "app/canvas/MVInfoBarView.h"

#include <QFontMetrics>
#include <QLabel>

MVInfoBarView::MVInfoBarView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setWeight(QFont::Light);
    label_->setFont(font);
    label_->setStyleSheet(QStringLiteral(
        "QLabel { background-color: rgba(89, 89, 89, 230); color: rgb(204, 204, 204); border-radius: 5px; }"));
    label_->setGeometry((width() - 10) / 2, 64, 10, 10);
}

void MVInfoBarView::setText(const QString& text) {
    label_->setText(text);
    layoutLabel();
}

QString MVInfoBarView::text() const { return label_->text(); }

void MVInfoBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLabel();
}

void MVInfoBarView::layoutLabel() {
    // The text with 10 points of margin left and right and 6 above and below,
    // centred, its top 58 points below the view's top; a long text keeps its
    // single-line width even when that is wider than the view.
    const QSize textSize = QFontMetrics(label_->font()).size(Qt::TextSingleLine, label_->text());
    const int labelWidth = textSize.width() + 20;
    label_->setGeometry((width() - labelWidth) / 2, 58, labelWidth, textSize.height() + 12);
}
