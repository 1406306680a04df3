/*
 * Only hands its grey to the base, which does the painting.
 */
#include "app/controls/MVDarkerGrayView.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

MVDarkerGrayView::MVDarkerGrayView(QWidget* parent) : MVGrayBackdropView(qColorFromColor(morvessanDarkerGrayColor()), parent) {}
