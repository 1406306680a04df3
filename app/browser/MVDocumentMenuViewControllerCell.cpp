/*
 * Lays out one menu row and switches it between showing and renaming: the label and the name field
 * share the stretching place in the layout, one visible at a time, and both receive each new title
 * so that either can be shown.
 */
#include "app/browser/MVDocumentMenuViewControllerCell.h"

#include "app/browser/MVDocumentMenuViewPreviewView.h"
#include "app/controls/MVLabel.h"
#include "app/controls/MVTextField.h"

#include <QHBoxLayout>
#include <QProgressBar>

MVDocumentMenuViewControllerCell::MVDocumentMenuViewControllerCell(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    preview_ = new MVDocumentMenuViewPreviewView(this);
    title_ = new MVLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    editTitle_ = new MVTextField(this);
    editTitle_->setObjectName(QStringLiteral("editTitle"));
    editTitle_->hide();
    activity_ = new QProgressBar(this);
    // An equal minimum and maximum of 0 turns the bar into an endless busy indicator, with no
    // progress value to keep up to date.
    activity_->setRange(0, 0);
    activity_->setTextVisible(false);
    activity_->setFixedWidth(24);
    activity_->hide();
    check_ = new MVLabel(this);
    check_->setObjectName(QStringLiteral("checkMark"));
    // The fixed width keeps the mark's place while its text is empty, so names do not shift when a
    // row is checked.
    check_->setFixedWidth(20);
    layout->addWidget(preview_);
    layout->addWidget(title_, 1);
    layout->addWidget(editTitle_, 1);
    layout->addWidget(activity_);
    layout->addWidget(check_);
}

void MVDocumentMenuViewControllerCell::setPreviewImage(const QImage& image) {
    preview_->setPreviewImage(image);
}

void MVDocumentMenuViewControllerCell::setTextForTitle(const QString& text) {
    title_->setText(text);
    editTitle_->setText(text);
}

void MVDocumentMenuViewControllerCell::updateTitleWithEditingMode(bool editing) {
    title_->setVisible(!editing);
    editTitle_->setVisible(editing);
    editTitle_->clearFocus();
}

void MVDocumentMenuViewControllerCell::setAccessoryChecked(bool checked) {
    checked_ = checked;
    check_->setText(checked ? QStringLiteral("\u2713") : QString());
}
