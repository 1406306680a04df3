#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// One tile of the export formats: the format's title, or a turning indicator
// while its file is written.
class MVFormatCollectionCell : public QWidget {
public:
    explicit MVFormatCollectionCell(const QString& title, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    bool isShowingProgress() const;
    void showProgressIndicator();
    void hideProgressIndicator();
    // The chosen tile is white with a dark title; the others dark grey with a light one.
    void setChosen(bool chosen);

private:
    QLabel* title_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
};
