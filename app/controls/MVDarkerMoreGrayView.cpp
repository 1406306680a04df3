/*
 * The base's paintEvent() asks the virtual backdropColor(), so overriding that is enough to change
 * the fill.
 */
#include "app/controls/MVDarkerMoreGrayView.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

MVDarkerMoreGrayView::MVDarkerMoreGrayView(QWidget* parent)
    : MVGrayBackdropView(qColorFromColor(morvessanDarkestGrayColor()), parent) {}

QColor MVDarkerMoreGrayView::backdropColor() const { return qColorFromColor(morvessanDarkestGrayColor()); }
