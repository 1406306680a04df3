#pragma once

#include <QImage>
#include <QWidget>

class MVDocumentMenuViewPreviewView;
class MVLabel;
class MVTextField;
class QProgressBar;

// One row of the open-documents menu: preview, name (editable while the menu
// edits), a check mark on the active document and a busy indicator while it closes.
class MVDocumentMenuViewControllerCell : public QWidget {
public:
    explicit MVDocumentMenuViewControllerCell(QWidget* parent = nullptr);

    MVDocumentMenuViewPreviewView* previewImageView() const { return preview_; }
    MVLabel* title() const { return title_; }
    MVTextField* editTitle() const { return editTitle_; }
    QProgressBar* activityIndicator() const { return activity_; }

    void setPreviewImage(const QImage& image);
    void setTextForTitle(const QString& text);
    // Editing shows the name field instead of the label; either way the field gives up the focus.
    void updateTitleWithEditingMode(bool editing);
    void setAccessoryChecked(bool checked);
    bool isAccessoryChecked() const { return checked_; }

private:
    MVDocumentMenuViewPreviewView* preview_ = nullptr;
    MVLabel* title_ = nullptr;
    MVTextField* editTitle_ = nullptr;
    MVLabel* check_ = nullptr;
    QProgressBar* activity_ = nullptr;
    bool checked_ = false;
};
