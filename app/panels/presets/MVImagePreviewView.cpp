/*
 * Draws an image fitted to the view, or a pattern repeated across it, and offers it as the source
 * of a drag. setImageItem keeps the given item and, when inverting, a copy of its own;
 * currentImage picks between them for drawing and dragging, while the name label describes the
 * given item. updateImagePreview caches the picture that paintEvent draws, and a resize only
 * recomputes its rectangle. Change notifications refresh the cache, and a timer takes the drag
 * hint away.
 */
#include "app/panels/presets/MVImagePreviewView.h"

#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/storage/KivStorage2.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

// The storage's size in whole pixels; zero for an item without pixels.
QSize pixelSize(const KivImagePresetItem* item) {
    const auto& storage = item ? item->storage() : nullptr;
    if (!storage) return {};
    return {std::max(0, int(storage->width())), std::max(0, int(storage->height()))};
}

QLabel* makeLabel(QWidget* parent, int pointSize) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(pointSize);
    label->setFont(font);
    // Lets presses on the label through to the preview, so that a drag can start there as well.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

MVImagePreviewView::MVImagePreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewImageView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qColorFromColor(morvessanDarkestGrayColor()));
    setPalette(palette);

    nameLabel_ = makeLabel(this, 12);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    QPalette white = nameLabel_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    nameLabel_->setPalette(white);
    auto* shadow = new QGraphicsDropShadowEffect(nameLabel_);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(4);
    shadow->setColor(Qt::black);
    nameLabel_->setGraphicsEffect(shadow);
    nameLabel_->hide();

    dragInfoLabel_ = makeLabel(this, 14);
    dragInfoLabel_->setObjectName(QStringLiteral("dragInfoLabel"));
    dragInfoLabel_->setText(QStringLiteral("Drag down to save"));
    dragInfoLabel_->setAutoFillBackground(true);
    QPalette hint = dragInfoLabel_->palette();
    hint.setColor(QPalette::WindowText, qColorFromColor(morvessanLightGrayColor()));
    hint.setColor(QPalette::Window, qColorFromColor(morvessanDarkGrayColor()));
    dragInfoLabel_->setPalette(hint);
    dragInfoLabel_->hide();

    // A null object listens for changes of any sender; the callback sorts out the item's kind.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification); });
}

MVImagePreviewView::~MVImagePreviewView() {
    // The observer and the timer both call back into this object, so they are stopped before
    // anything is released.
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    cleanup();
}

void MVImagePreviewView::cleanup() {
    // Only the inverted copy is the view's own; the given item is shared with others and is left
    // as it is.
    if (invertedImage_) invertedImage_->cleanup();
    invertedImage_.reset();
}

QString MVImagePreviewView::kindText(const KivImagePresetItem& item) {
    const auto& storage = item.storage();
    // An item without storage gets -1, which matches neither format and so reads "?".
    const qint64 format = storage ? storage->format() : -1;
    if (format == KivPixelFormat::RGBA8) return QStringLiteral("RGBA");
    if (format == KivPixelFormat::OneComponent8) return QStringLiteral("BW");
    return QStringLiteral("?");
}

void MVImagePreviewView::setImageItem(const std::shared_ptr<KivImagePresetItem>& item) {
    imageItem_ = item;
    // The old inverted copy goes before the flag is looked at: currentImage prefers such a copy,
    // so one left over would hide the new item.
    cleanup();
    if (invert_ && item) invertedImage_ = item->invertedCopy();
    // Taken from the given item, so the kind does not depend on the inverted copy's type; a null
    // item counts as no pattern.
    pattern_ = std::dynamic_pointer_cast<KivPatternPresetItem>(item) != nullptr;
    updateImagePreview();
}

std::shared_ptr<KivImagePresetItem> MVImagePreviewView::currentImage() const {
    return invertedImage_ ? invertedImage_ : imageItem_;
}

void MVImagePreviewView::updateImagePreviewLayout() {
    if (pattern_) {
        imageRect_ = rect();
        nearest_ = true;
        update();
        return;
    }
    const QSize pixels = pixelSize(currentImage().get());
    const double w = width(), h = height();
    if (pixels.isEmpty() || w <= 0 || h <= 0) {
        // Nothing to fit: no division by an empty side.
        imageRect_ = QRectF();
        update();
        return;
    }
    const double W = pixels.width(), H = pixels.height();
    // Compares the proportions to find the side that limits the scale. A 100 x 100 image in a 400
    // x 200 view is limited by the height: scale 2, drawn 200 x 200 at (100, 0). An 800 x 200
    // image is limited by the width: scale 0.5, drawn 400 x 100 at (0, 50).
    const double s = std::min(W / H > w / h ? w / W : h / H, MaximumMagnification);
    imageRect_ = QRectF((w - W * s) / 2, (h - H * s) / 2, W * s, H * s);
    // Magnified more than twice in device pixels.
    const double screen = devicePixelRatioF();
    // The 100 x 100 image at scale 2 stays smooth on a screen of ratio 1, as 200 < 200 is false,
    // but not at ratio 2, where 200 < 400.
    nearest_ = 2 * W < W * s * screen || 2 * H < H * s * screen;
    update();
}

void MVImagePreviewView::updateImagePreview() {
    updateImagePreviewLayout();
    const auto current = currentImage();
    image_ = QImage();
    // Converted once here rather than at each paint; an item without pixels leaves the cache null,
    // and paintEvent then draws only the background.
    if (current && !pixelSize(current.get()).isEmpty()) image_ = current->storage()->getOSImageWithScreenScale();
    updateNameLabel();
    update();
}

void MVImagePreviewView::updateNameLabel() {
    nameLabel_->setVisible(showLabel_);
    if (!showLabel_ || !imageItem_) {
        nameLabel_->clear();
        return;
    }
    // Size and kind come from the given item even when the inverted copy is shown.
    const QSize pixels = pixelSize(imageItem_.get());
    nameLabel_->setText(QStringLiteral("%1 - %2x%3 %4")
                            .arg(imageItem_->name())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(kindText(*imageItem_)));
}

void MVImagePreviewView::setShowLabel(bool show) {
    showLabel_ = show;
    updateNameLabel();
}

void MVImagePreviewView::presetItemChanged(const Notification& notification) {
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // A change of any image item refreshes the preview, not only of the one shown; other presets
    // are ignored.
    if (std::dynamic_pointer_cast<KivImagePresetItem>(item)) updateImagePreview();
}

void MVImagePreviewView::showInfo() {
    dragInfoLabel_->show();
    dragInfoLabel_->raise();
    // A repeated call restarts the wait, as the earlier timer would otherwise hide the hint too
    // soon.
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    hideInfoTimer_ = MainTimer::scheduledTimer(HintDuration, [this] { hideInfoAnimated(); });
}

void MVImagePreviewView::hideInfoAnimated() {
    // Runs from the timer itself, so the pointer is only dropped; hideInfo also has to stop a
    // timer still waiting.
    hideInfoTimer_.reset();
    dragInfoLabel_->hide();
}

void MVImagePreviewView::hideInfo() {
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    hideInfoTimer_.reset();
    dragInfoLabel_->hide();
}

void MVImagePreviewView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || imageRect_.isEmpty()) return;
    QPainter painter(this);
    // The checkerboard shows through wherever the image is transparent.
    painter.fillRect(imageRect_, morvessanLightCheckersPattern());
    if (pattern_) {
        // The tile at its own size (in points) from the top left, repeated.
        painter.fillRect(imageRect_, QBrush(QPixmap::fromImage(image_)));
        return;
    }
    // Past double magnification the smoothing is off, so that single pixels keep sharp edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !nearest_);
    painter.drawImage(imageRect_, image_);
}

void MVImagePreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cached picture does not depend on the view's size, so only its rectangle is computed
    // again.
    updateImagePreviewLayout();
    nameLabel_->setGeometry(0, height() - 20, width(), 20);
    dragInfoLabel_->setGeometry(0, 0, width(), 30);
}

bool MVImagePreviewView::canDragAtPoint(QPoint point) { return rect().contains(point) && currentImage() != nullptr; }

QWidget* MVImagePreviewView::representationViewAtPoint(QPoint point) {
    const auto current = currentImage();
    if (!current) return nullptr;
    auto* view = new QLabel(this);
    view->setObjectName(QStringLiteral("imageDragRepresentation"));
    // Centred on the point sideways but lifted by 20: for a press at (100, 100) the square starts
    // at (75, 55), its centre at y = 80.
    view->setGeometry(point.x() - 25, point.y() - 25 - 20, 50, 50);
    view->setAlignment(Qt::AlignCenter);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Window, morvessanLightCheckersPattern());
    view->setPalette(palette);
    view->setStyleSheet(QStringLiteral("border: 1px solid white;"));
    // The thumbnail size is set on the item itself, which other views may have set to theirs, so
    // it is given right before the thumbnail is read.
    current->setThumbnailSize(CGSizeMake(50, 50));
    const QImage thumbnail = current->thumbnail();
    if (!thumbnail.isNull()) view->setPixmap(QPixmap::fromImage(thumbnail));
    return view;
}

// The whole view stands for one item, so the point does not matter; an inverted preview hands over
// the inverted copy, the picture the user sees.
std::shared_ptr<KivPresetItem> MVImagePreviewView::dataItemAtPoint(QPoint) { return currentImage(); }
