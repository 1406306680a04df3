#pragma once

#include "app/documents/MVVideoExporter.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// The time-lapse export dialog, window-modal over its parent: the speeds
// "1x", "2x", "4x" and "8x" as tiles and, once one is chosen, the exported
// movie's expected length. "Next" (enabled only when there is a length to
// show) closes the dialog and then exports the active document's time-lapse
// at that speed; "Cancel" only closes it.
class MVExportVideoController : public QDialog {
public:
    static const QString FormatCellIdentifier;  // "FormatCell"

    // `share` is the share step the export hands its movie to.
    explicit MVExportVideoController(MVVideoExporter::ShareStep share, QWidget* parent = nullptr);

    // The chosen tile's row, -1 before the first choice.
    int formatType() const { return formatType_; }
    const QStringList& formatArray() const { return formatArray_; }
    QListWidget* formatCollectionView() const { return formatCollectionView_; }
    QPushButton* doneButtonItem() const { return doneButtonItem_; }
    QPushButton* cancelButtonItem() const { return cancelButtonItem_; }
    QLabel* timeTitleLabel() const { return timeTitleLabel_; }
    QLabel* timeLabel() const { return timeLabel_; }

    // 1, 2, 4 or 8 for the chosen row; 1 before a choice.
    float videoSpeed() const;
    void showHideNextButton(bool show);
    // Choosing a tile: its expected length, or "--" with Next kept off; the
    // tile already chosen changes nothing.
    void didSelectItem(int row);
    void didDeselectItem(int row);
    void cancel();
    // "Next" (QDialog's own done() keeps its meaning).
    void doneAction();

private:
    void initExportCollectionContents();
    void selectionChanged();

    MVVideoExporter::ShareStep share_;
    int formatType_ = -1;
    int selectedRow_ = -1;
    QStringList formatArray_;
    QListWidget* formatCollectionView_ = nullptr;
    QPushButton* doneButtonItem_ = nullptr;
    QPushButton* cancelButtonItem_ = nullptr;
    QLabel* timeTitleLabel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
};
