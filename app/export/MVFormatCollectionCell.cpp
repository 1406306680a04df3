#include "app/export/MVFormatCollectionCell.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

MVFormatCollectionCell::MVFormatCollectionCell(const QString& title, QWidget* parent) : QWidget(parent) {
    // Clicks go through to the list, which chooses the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its own grey, not the list's white it would take after.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    title_ = new QLabel(title, this);
    title_->setAlignment(Qt::AlignCenter);
    // A long name ("Morvessan Pro") goes onto two lines rather than out of the tile.
    title_->setWordWrap(true);
    QFont font = title_->font();
    font.setPointSize(15);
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
    // Light titles on dark grey tiles; the chosen tile is white with a dark title.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, chosen ? QColor(255, 255, 255) : QColor(89, 89, 89));
    setPalette(colours);
    title_->setStyleSheet(chosen ? QStringLiteral("color: #404040") : QStringLiteral("color: #f5f5f5"));
}
