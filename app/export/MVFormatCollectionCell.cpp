#include "app/export/MVFormatCollectionCell.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

MVFormatCollectionCell::MVFormatCollectionCell(const QString& title, QWidget* parent) : QWidget(parent) {
    // Clicks go through to the list, which chooses the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(title, this);
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPointSize(17);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    progressIndicator_ = new QProgressBar(this);
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->hide();
    layout->addWidget(title_);
    layout->addWidget(progressIndicator_);
    setChosen(false);
}

bool MVFormatCollectionCell::isShowingProgress() const { return !progressIndicator_->isHidden(); }

void MVFormatCollectionCell::showProgressIndicator() {
    title_->hide();
    progressIndicator_->show();
}

void MVFormatCollectionCell::hideProgressIndicator() {
    progressIndicator_->hide();
    title_->show();
}

void MVFormatCollectionCell::setChosen(bool chosen) {
    title_->setStyleSheet(chosen ? QStringLiteral("color: #404040") : QStringLiteral("color: #b3b3b3"));
}
