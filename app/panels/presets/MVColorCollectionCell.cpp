/*
 * Draws one colour swatch with a selection frame and reports taps on it. setPresetItem turns the
 * item into the background of colorView_, a press dims it, and a release inside the cell calls
 * tapHandler_. The cell does not select itself on a tap: presetGroupSelection shows or hides the
 * frame when the container's current group announces a selection.
 */
#include "app/panels/presets/MVColorCollectionCell.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

MVColorCollectionCell::MVColorCollectionCell(QWidget* parent) : QWidget(parent) {
    resize(Side, Side);
    colorView_ = new QWidget(this);
    colorView_->setObjectName(QStringLiteral("colorView"));
    colorView_->setAttribute(Qt::WA_StyledBackground);
    colorView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    opacity_ = new QGraphicsOpacityEffect(colorView_);
    opacity_->setOpacity(1.0);
    // The selection frame is a child of colorView_, so the effect dims it together with the
    // colour.
    colorView_->setGraphicsEffect(opacity_);
    // The frame covers the swatch, lets the pointer through and shows only when selected.
    selectionView_ = new QWidget(colorView_);
    selectionView_->setObjectName(QStringLiteral("selectionView"));
    selectionView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectionView_->setAttribute(Qt::WA_StyledBackground);
    selectionView_->setStyleSheet(QStringLiteral("QWidget#selectionView { background: transparent; border: 1px solid %1; }")
                                      .arg(qColorFromColor(morvessanYellowColor()).name()));
    selectionView_->hide();
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetGroup::SelectionNotification, nullptr,
        [this](const Notification& notification) { presetGroupSelection(notification); });
}

MVColorCollectionCell::~MVColorCollectionCell() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVColorCollectionCell::setPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    presetItem_ = item;
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    // An item that is null or not a colour gives a transparent swatch.
    swatchColor_ = colour ? qColorFromColor(colour->color()) : QColor(Qt::transparent);
    // A style sheet of its own, so that the style sheets of the bars it sits in do not paint over it.
    colorView_->setStyleSheet(QStringLiteral("QWidget#colorView { background-color: %1; }").arg(swatchColor_.name(QColor::HexArgb)));
}

void MVColorCollectionCell::setItemSelected(bool selected) {
    if (selected == itemSelected_) return;
    itemSelected_ = selected;
    selectionView_->setVisible(selected);
}

void MVColorCollectionCell::highlightView() { opacity_->setOpacity(0.5); }
void MVColorCollectionCell::dehighlightView() { opacity_->setOpacity(1.0); }
double MVColorCollectionCell::swatchOpacity() const { return opacity_->opacity(); }

void MVColorCollectionCell::presetGroupSelection(const Notification& notification) {
    // The loaded test comes before the group is asked for, so a notification that arrives while
    // the current group is not loaded changes nothing.
    if (!presetContainer_ || !presetItem_ || !presetContainer_->isCurrentGroupLoaded()) return;
    const auto group = presetContainer_->currentGroup();
    // The observer is not tied to one group, so selections made in groups other than the current
    // one arrive too and are dropped here.
    if (!group || notification.sender() != group.get()) return;
    // Asks the group about this cell's item, so one notification serves both the cell that gains
    // the frame and the one that loses it.
    setItemSelected(group->isItemSelected(*presetItem_));
}

void MVColorCollectionCell::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) highlightView();
}

void MVColorCollectionCell::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // Dimming ends wherever the button is let go, but only a release inside the cell counts as a
    // tap, so sliding off first cancels it.
    dehighlightView();
    // The handler is optional and is called last, so this method touches no member of the cell
    // after it returns.
    if (rect().contains(event->position().toPoint()) && tapHandler_) tapHandler_();
}

void MVColorCollectionCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Leaves a margin of 2 on each side: a cell 40 wide has a swatch 36 wide.
    colorView_->setGeometry(2, 2, width() - 4, height() - 4);
    // The frame is placed in the coordinates of colorView_, its parent, so it starts at 0, 0 and
    // not at 2, 2.
    selectionView_->setGeometry(0, 0, colorView_->width(), colorView_->height());
}
