/*
 * Lays out a caption and a right-aligned number field, and calls validateNumberOfSteps when an
 * edit ends. Concrete rows choose the characters that can be typed and decide what the finished
 * text means.
 */
#include "app/shell/MVPrefTextFieldCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
constexpr int kFieldLabelX = 15;
constexpr int kFieldLabelWidth = 300;
constexpr int kFieldWidth = 100;
constexpr int kFieldHeight = 30;
constexpr int kFieldY = 8;
constexpr int kFieldRightMargin = 15;
}  // namespace

MVPrefTextFieldCell::MVPrefTextFieldCell(const QString& caption, QWidget* parent)
    : QWidget(parent), label_(new QLabel(caption, this)), textField_(new QLineEdit(this)) {
    setFixedHeight(CellHeight);
    label_->setObjectName(QStringLiteral("label"));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textField_->setObjectName(QStringLiteral("textField"));
    textField_->setAccessibleName(caption);
    textField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Return and the loss of the focus both end the editing; the text is checked once per edit.
    QObject::connect(textField_, &QLineEdit::editingFinished, this, [this] { (void)validateNumberOfSteps(); });
}

// Escaping keeps "-" literal inside the brackets instead of forming a range. The "*" also accepts
// empty text; QLineEdit holds editingFinished back while its validator refuses the text, so an
// emptied field still gets checked.
void MVPrefTextFieldCell::setAllowedCharacters(const QString& characters) {
    const QRegularExpression allowed(QStringLiteral("[%1]*").arg(QRegularExpression::escape(characters)));
    textField_->setValidator(new QRegularExpressionValidator(allowed, textField_));
}

// The field keeps its size and follows the right edge: in a row 400 wide it starts at 400 - 15 -
// 100 = 285.
void MVPrefTextFieldCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(kFieldLabelX, 0, kFieldLabelWidth, CellHeight);
    textField_->setGeometry(width() - kFieldRightMargin - kFieldWidth, kFieldY, kFieldWidth, kFieldHeight);
}
