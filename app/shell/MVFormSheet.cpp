#include "app/shell/MVFormSheet.h"

#include "app/shell/MVAppearance.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MVFormSheet::MVFormSheet(const QString& title, QWidget* parent)
    : QDialog(parent), closeButton_(new QPushButton(QStringLiteral("Close"), this)) {
    setWindowTitle(title);
    setModal(false);
    setPalette(MVAppearance::palette());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setFlat(true);
    // Under the program's style sheet the sheet's palette does not reach its
    // children, so the bar's text takes its light grey from a rule of its own.
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(MVAppearance::lightGrayColor().name()));
    // Return belongs to the sheet's fields: it must not press Close.
    closeButton_->setAutoDefault(false);
    QObject::connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    bar->addWidget(closeButton_);
    bar->addStretch();
    layout->addLayout(bar);
}

void MVFormSheet::setContentView(QWidget* content) {
    content->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(content, 1);
}

void MVFormSheet::close() { QDialog::close(); }
