/*
 * Paints a scaled brush picture over a grey panel, with a label as the caption strip. Changes of
 * picture or scale go through updateFrames(), which recomputes imageFrame_ and asks for a repaint;
 * paintEvent() just draws into that rectangle. Alpha and background changes leave the geometry
 * alone and need the repaint alone.
 */
#include "app/panels/brushpreview/MVBrushPreviewView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

namespace {

QColor white(double level, double alpha = 1.0) { return QColor::fromRgbF(level, level, level, alpha); }

// The interface's light face at 14 points, or a neutral sans face where it is not installed.
QFont captionFont() {
    const QString family = QStringLiteral("KohinoorDevanagari-Light");
    QFont font(QFontDatabase::families().contains(family) ? family : QStringLiteral("DejaVu Sans"));
    font.setWeight(QFont::Light);
    font.setPixelSize(14);
    return font;
}

}  // namespace

MVBrushPreviewView::MVBrushPreviewView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new QLabel(QStringLiteral("Brush Preview"), this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setFont(captionFont());
    // A plain QLabel leaves its background to the parent; with this on, the Window colour set
    // below fills the strip.
    label_->setAutoFillBackground(true);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Window, white(0.35));
    palette.setColor(QPalette::WindowText, white(0.8));
    label_->setPalette(palette);
    label_->setGeometry(0, frame.height() - CaptionHeight, frame.width(), CaptionHeight);
    // The picture's place before it has one: a square inset by 10 from the top corners.
    imageFrame_ = QRectF(10, 10, frame.width() - 20, frame.width() - 20);
}

void MVBrushPreviewView::setImage(const QImage& image) {
    image_ = image;
    updateFrames();
}

void MVBrushPreviewView::setText(const QString& text) {
    // The test is for null, not empty: an empty string that is not null leaves the strip visible
    // without words.
    label_->setVisible(!text.isNull());
    if (!text.isNull()) label_->setText(text);
}

// isHidden() stays false for a label that is out of sight merely because its parent is not shown,
// so the caption can be read before the panel appears. isVisible() would not allow that.
QString MVBrushPreviewView::text() const { return label_->isHidden() ? QString() : label_->text(); }

bool MVBrushPreviewView::isCaptionShown() const { return !label_->isHidden(); }

void MVBrushPreviewView::setImageAlpha(float alpha) {
    imageAlpha_ = alpha;
    update();
}

void MVBrushPreviewView::setScale(float scale) {
    scale_ = scale;
    updateFrames();
}

void MVBrushPreviewView::setDrawBackground(bool draw) {
    drawBackground_ = draw;
    update();
}

void MVBrushPreviewView::updateFrames() {
    // The picture's own size in points, at its device pixel ratio.
    const QSizeF own = image_.isNull() ? QSizeF() : image_.deviceIndependentSize();
    const double w = own.width() * scale_;
    const double h = own.height() * scale_;
    // In a view of 200 by 230, a 20 by 20 picture at scale 4 measures 80 by 80 and lands at (60,
    // 60), centred in the 200 by 200 above the caption.
    imageFrame_ = QRectF((width() - w) / 2, (height() - CaptionHeight - h) / 2, w, h);
    update();
}

void MVBrushPreviewView::resizeEvent(QResizeEvent* event) {
    label_->setGeometry(0, height() - CaptionHeight, width(), CaptionHeight);
    // Without a picture updateFrames() would replace the current frame with one of negative size.
    if (!image_.isNull()) updateFrames();
    QWidget::resizeEvent(event);
}

void MVBrushPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (drawBackground_) painter.fillRect(rect(), white(0.35, 0.95));
    if (image_.isNull() || imageFrame_.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Set after the background fill, so the alpha fades the picture and not the panel.
    painter.setOpacity(imageAlpha_);
    painter.drawImage(imageFrame_, image_);
}
