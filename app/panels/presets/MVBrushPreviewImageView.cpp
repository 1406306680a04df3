/*
 * Shows a painted stroke of one brush and lets the brush be dragged away. setBrush and preset
 * changes lead to updateBrushPreview, which has the KivImage3 document paint, stores the exported
 * picture in image_ and asks for a repaint; paintEvent draws that picture and paints no stroke
 * itself. A new pixel size replaces the document and paints again. The brush's stamp is shared
 * state, so its maximum size is put back to 0 after painting, when the brush changes and on
 * destruction.
 */
#include "app/panels/presets/MVBrushPreviewImageView.h"

#include "app/controls/MVControlStyle.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kNameHeight = 20;
constexpr int kInfoHeight = 30;

QLabel* makeLabel(QWidget* parent, const QString& name, double points) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(MVControlStyle::semiboldFont(points));
    // Presses on a label fall through to the preview, so a drag can start there too.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

MVBrushPreviewImageView::MVBrushPreviewImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewImageView"));
    nameLabel_ = makeLabel(this, QStringLiteral("nameLabel"), 12);
    nameLabel_->setStyleSheet(QStringLiteral("QLabel { color: rgba(204, 204, 204, 204); background: transparent; }"));
    nameLabel_->hide();
    dragInfoLabel_ = makeLabel(this, QStringLiteral("dragInfoLabel"), 14);
    dragInfoLabel_->setText(QStringLiteral("Drag down to save"));
    dragInfoLabel_->setStyleSheet(QStringLiteral("QLabel { color: rgb(204, 204, 204); background: rgb(89, 89, 89); }"));
    dragInfoLabel_->hide();
    const std::weak_ptr<int> alive = alive_;
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification); }, std::weak_ptr<const void>(alive));
}

MVBrushPreviewImageView::~MVBrushPreviewImageView() {
    // The observer goes first, so that a notification raised by the steps below cannot reach a
    // view that is being destroyed.
    NotificationCenter::defaultCenter()->removeObserver(this);
    resetStampMaxSize();
    cleanup();
}

// Keeps brush_ and image_, so the last picture can still be drawn and a later updateBrushPreview
// can make a new document. Each pointer is tested, so it may be called again.
void MVBrushPreviewImageView::cleanup() {
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    hideInfoTimer_.reset();
    if (previewImage_) previewImage_->cleanup();
    previewImage_.reset();
    if (brush_ && brush_->stamp()) brush_->stamp()->cleanupPeviewImage();
}

void MVBrushPreviewImageView::resetStampMaxSize() {
    if (brush_ && brush_->stamp()) brush_->stamp()->setMaxSize(0);
}

void MVBrushPreviewImageView::setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) {
    // This line and the next work on the old brush's stamp, so both have to run before brush_ is
    // replaced.
    if (brush_ && brush_->stamp()) brush_->stamp()->cleanupPeviewImage();
    resetStampMaxSize();
    brush_ = brush;
    updateBrushPreview(true);
}

void MVBrushPreviewImageView::setShowLabel(bool show) {
    showLabel_ = show;
    updateNameLabel();
}

// Drawing -------------------------------------------------------------------------------------

QSize MVBrushPreviewImageView::previewSizeInPixels() const {
    const double scale = MainScreen::scale();
    // Rounds up so that a partly covered pixel still counts: a width of 101 at scale 1.5 is 151.5,
    // which gives 152.
    return {int(std::ceil(width() * scale)), int(std::ceil(height() * scale))};
}

bool MVBrushPreviewImageView::isPreviewVisible() const { return isVisible(); }

void MVBrushPreviewImageView::updateBrushPreviewLayout() {
    const QSize pixels = previewSizeInPixels();
    // A view without width or height makes no document; if there was none before,
    // updateBrushPreview has nothing to paint into.
    if (pixels.width() < 1 || pixels.height() < 1) return;
    const CGSize size = CGSizeMake(pixels.width(), pixels.height());
    if (previewImage_ && previewImage_->size() == size) return;
    if (previewImage_) previewImage_->cleanup();
    // Has to be stored before the call below, because updateBrushPreview comes back to this method
    // while previewImage_ is null.
    previewImage_ = KivImage3::initForBrushPreviewWithSize(size);
    updateBrushPreview(false);
}

void MVBrushPreviewImageView::updateBrushPreview(bool force) {
    if (!force && !isPreviewVisible()) return;
    if (!previewImage_) updateBrushPreviewLayout();
    // When painting reports false, the earlier picture and the count stay as they are and no
    // repaint is asked for.
    if (brush_ && previewImage_ && previewImage_->paintBrushPreviewWithBrush(*brush_, true)) {
        image_ = previewImage_->exportOSImage();
        ++paintCount_;
        update();
    }
    // Runs whether or not a stroke was painted, so both cases leave the stamp with a maximum size
    // of 0.
    resetStampMaxSize();
    updateNameLabel();
}

void MVBrushPreviewImageView::updateNameLabel() {
    if (!showLabel_ || !brush_) {
        nameLabel_->hide();
        return;
    }
    const auto stamp = brush_->stamp();
    // A brush named Ink whose stamp answers 24 reads "Ink - 24 px"; a brush without a stamp shows
    // 0.
    nameLabel_->setText(QStringLiteral("%1 - %2 px").arg(brush_->name()).arg(stamp ? stamp->infoSize() : 0));
    nameLabel_->show();
}

void MVBrushPreviewImageView::presetItemChanged(const Notification& notification) {
    // A change that carries no preset item gives null here, fails the three casts below and is
    // ignored.
    const auto item =
        notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // Any brush, tip or colour counts: the shown brush may use it.
    if (std::dynamic_pointer_cast<KivBrushPresetItem>(item) || std::dynamic_pointer_cast<KivStamp>(item) ||
        std::dynamic_pointer_cast<KivColorPresetItem>(item))
        updateBrushPreview(false);
}

void MVBrushPreviewImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), MVControlStyle::white(0.18));
    // The document is sized in device pixels and the view is not, so the picture is fitted to the
    // view's rectangle. Until a stroke has been painted, just the grey shows.
    if (!image_.isNull()) painter.drawImage(rect(), image_);
}

void MVBrushPreviewImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateBrushPreviewLayout();
    // The labels are placed by hand: in a view 100 high the name starts at 80, and the hint covers
    // the top 30.
    nameLabel_->setGeometry(0, height() - kNameHeight, width(), kNameHeight);
    dragInfoLabel_->setGeometry(0, 0, width(), kInfoHeight);
}

// Dragging ------------------------------------------------------------------------------------

bool MVBrushPreviewImageView::canDragAtPoint(QPoint point) { return rect().contains(point); }

QWidget* MVBrushPreviewImageView::representationViewAtPoint(QPoint point) {
    if (!brush_) return nullptr;
    const bool wide = viewMode_ != 0;
    const int w = wide ? 150 : 50;
    QImage picture;
    if (wide) {
        brush_->setBigThumbnailSize(CGSizeMake(150, 50));
        picture = brush_->bigThumbnail();
    } else {
        brush_->setThumbnailSize(CGSizeMake(50, 50));
        picture = brush_->thumbnail();
    }
    // Made without a parent, so the caller has to place the label and see to its deletion.
    auto* floating = new QLabel;
    floating->setObjectName(QStringLiteral("draggedBrush"));
    // Centred across the pointer, with its middle 20 above it. For the point 200, 100 the small
    // picture starts at 175, 55 and the wide one at 125, 55.
    floating->setGeometry(point.x() - w / 2, point.y() - 25 - 20, w, 50);
    floating->setAlignment(Qt::AlignCenter);
    floating->setStyleSheet(QStringLiteral("QLabel { border: 1px solid white; background: rgb(59, 59, 59); }"));
    // The picture keeps its proportions, so one of 100 by 100 fills 50 by 50 of the wide label.
    if (!picture.isNull()) floating->setPixmap(QPixmap::fromImage(picture.scaled(w, 50, Qt::KeepAspectRatio)));
    return floating;
}

// The point does not matter, as the whole view stands for one brush. It hands out the shown brush
// itself, not a copy.
std::shared_ptr<KivPresetItem> MVBrushPreviewImageView::dataItemAtPoint(QPoint) { return brush_; }

void MVBrushPreviewImageView::showInfo() {
    dragInfoLabel_->show();
    dragInfoLabel_->raise();
    // Showing the hint again starts the wait afresh; the earlier timer left running would hide it
    // too soon.
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    const std::weak_ptr<int> alive = alive_;
    hideInfoTimer_ = MainTimer::scheduledTimer(HideInfoDelay, [this, alive] {
        // The callback holds a plain pointer to the view, so it tests the token first and does
        // nothing once the view is gone.
        if (!alive.expired()) hideInfoAnimated();
    });
}

void MVBrushPreviewImageView::hideInfoAnimated() {
    // The timer has already fired when it calls this, so dropping it is enough; hideInfo may come
    // earlier and has to invalidate it.
    hideInfoTimer_.reset();
    dragInfoLabel_->hide();
}

void MVBrushPreviewImageView::hideInfo() {
    if (hideInfoTimer_) hideInfoTimer_->invalidate();
    hideInfoTimer_.reset();
    dragInfoLabel_->hide();
}
