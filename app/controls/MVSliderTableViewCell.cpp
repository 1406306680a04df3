/*
 * Builds a tall row whose slider stretches with the row beside a title of fixed width.
 */
#include "app/controls/MVSliderTableViewCell.h"

#include "app/controls/MVSlider.h"

#include <QLabel>

MVSliderTableViewCell::MVSliderTableViewCell(const QString& title, QWidget* parent)
    : MVBoundTableViewCell(title, parent) {
    slider_ = addControl(new MVSlider(contentView()));
    // The only bound row whose press is drawn.
    setSelectionHighlight(true);
    // A base constructor cannot reach this class's cellHeight(), so the height of 60 has to be
    // applied here.
    resize(width(), static_cast<int>(cellHeight()));
}

void MVSliderTableViewCell::layoutContent(const QSize& size) {
    titleLabel()->setGeometry(15, 0, 80, size.height());
    slider_->setGeometry(90, 0, std::max(0, size.width() - 105), size.height());
}
