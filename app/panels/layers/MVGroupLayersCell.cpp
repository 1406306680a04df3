/*
 * Shows a group's expanded state as an arrow and reports taps on it. isExpanded_ is the state
 * behind the icon: an update from outside sets it without telling the delegate, while a tap flips
 * it and then does. The row does not show or hide the group's layers itself; that is left to the
 * delegate.
 */
#include "app/panels/layers/MVGroupLayersCell.h"

#include "app/panels/layers/MVGroupLayersCelllDelegate.h"
#include "app/panels/layers/MVLayerImages.h"

#include <QPixmap>

MVGroupLayersCell::MVGroupLayersCell(QWidget* parent) : MVLayerSimpleCell(parent) {
    expandButton_ = new QToolButton(this);
    expandButton_->setObjectName(QStringLiteral("expandButton"));
    expandButton_->setAutoRaise(true);
    expandButton_->setFixedSize(MVLayerImages::Side, MVLayerImages::Side);
    expandButton_->setIconSize(QSize(MVLayerImages::Side, MVLayerImages::Side));
    connect(expandButton_, &QToolButton::clicked, this, [this] { expandButtonAction(); });
    setLeadingViews({expandButton_});
    // The flag starts false, so a new row has the collapsed arrow before its first update.
    setImageExpandedButton();
}

void MVGroupLayersCell::updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible,
                                              int effect, bool expanded) {
    isExpanded_ = expanded;
    setImageExpandedButton();
    // A group passes no lock value, unlike the other layer rows.
    applyUpdate(title, level, 36, visible, effect, std::nullopt, 0.8);
}

void MVGroupLayersCell::setImageExpandedButton() {
    const QImage image = MVLayerImages::imageNamed(isExpanded_ ? QStringLiteral("LayerFolderArrow")
                                                               : QStringLiteral("LayerFolderArrowRight"));
    expandButton_->setIcon(QIcon(QPixmap::fromImage(image)));
}

void MVGroupLayersCell::expandButtonAction() {
    isExpanded_ = !isExpanded_;
    setImageExpandedButton();
    // Called last, so isExpanded() already gives the new state: tapping an expanded row reports
    // false.
    if (delegate_) delegate_->expandGroupCellButtonTapped(*this);
}

void MVGroupLayersCell::reportVisibleTapped() {
    if (delegate_) delegate_->visibleGroupCellButtonTapped(*this);
}
