#pragma once

#include "app/panels/layers/MVLayerSimpleCell.h"

class MVGroupLayersCelllDelegate;

// The row of a group ("groupLayersCell"): the expand arrow after the indent
// of 21 points per level plus 36; no thumbnail, and its lock never changes.
class MVGroupLayersCell : public MVLayerSimpleCell {
public:
    explicit MVGroupLayersCell(QWidget* parent = nullptr);

    QToolButton* expandButton() const { return expandButton_; }
    bool isExpanded() const { return isExpanded_; }
    // Not owned.
    void setDelegate(MVGroupLayersCelllDelegate* delegate) { delegate_ = delegate; }

    void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible, int effect,
                               bool expanded) override;
    using MVLayerSimpleCell::updateLayoutWithTitle;
    void setImageExpandedButton();
    // The arrow: the flag flips, its icon follows, then the delegate is told.
    void expandButtonAction();

protected:
    void reportVisibleTapped() override;

private:
    QToolButton* expandButton_ = nullptr;
    bool isExpanded_ = false;
    MVGroupLayersCelllDelegate* delegate_ = nullptr;
};
