/*
 * Lays out a caption and a check box in a row of fixed height and forwards the user's clicks to
 * valueChanged, which the concrete row supplies.
 */
#include "app/shell/MVPrefSwitchCell.h"

#include <QCheckBox>
#include <QLabel>

namespace {
constexpr int kLabelX = 15;
constexpr int kLabelWidth = 300;
constexpr int kRightMargin = 15;
}  // namespace

MVPrefSwitchCell::MVPrefSwitchCell(const QString& caption, QWidget* parent)
    : QWidget(parent), label_(new QLabel(caption, this)), switchControl_(new QCheckBox(this)) {
    setFixedHeight(CellHeight);
    label_->setObjectName(QStringLiteral("label"));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    switchControl_->setObjectName(QStringLiteral("switchControl"));
    switchControl_->setAccessibleName(caption);
    // Only the user's clicks and keys count: refreshing the switch from its setting changes nothing.
    QObject::connect(switchControl_, &QCheckBox::clicked, this, [this](bool on) { valueChanged(on); });
}

// The row has no layout object, so both children are placed by hand at each resize. In a row 400
// wide, a 20 by 20 switch lands at x = 400 - 15 - 20 = 365 and y = (44 - 20) / 2 = 12.
void MVPrefSwitchCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(kLabelX, 0, kLabelWidth, CellHeight);
    const QSize size = switchControl_->sizeHint();
    switchControl_->setGeometry(width() - kRightMargin - size.width(), (CellHeight - size.height()) / 2, size.width(),
                                size.height());
}
