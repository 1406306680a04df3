/*
 * Resolves the light grey to a QColor at construction for the base.
 */
#include "app/controls/MVLightGrayView.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

MVLightGrayView::MVLightGrayView(QWidget* parent) : MVGrayBackdropView(qColorFromColor(morvessanLightGrayColor()), parent) {}
