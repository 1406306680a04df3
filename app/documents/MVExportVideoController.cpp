/*
 * Shows the export speeds as tiles and starts the export at the chosen one. A change of selection
 * in the list goes through one handler, which lets go of the old tile before taking up the new
 * one; taking one up records its row, derives the speed from it and asks the video manager for the
 * resulting length. That length decides whether the confirming button is enabled. Confirming
 * closes the dialog first and leaves the export to a call queued on the main queue.
 */
#include "app/documents/MVExportVideoController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVVideoManager.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/MainQueue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

const QString MVExportVideoController::FormatCellIdentifier = QStringLiteral("FormatCell");

namespace {

constexpr int TileWidth = 112;
constexpr int TileHeight = 96;

void setTitleColour(QListWidgetItem* item, const Color& colour) {
    if (item) item->setForeground(qColorFromColor(colour));
}

}  // namespace

MVExportVideoController::MVExportVideoController(MVVideoExporter::ShareStep share, QWidget* parent)
    : QDialog(parent), share_(std::move(share)) {
    setWindowTitle(QStringLiteral("Export Video"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    formatCollectionView_ = new QListWidget(this);
    formatCollectionView_->setObjectName(FormatCellIdentifier);
    formatCollectionView_->setViewMode(QListView::IconMode);
    formatCollectionView_->setFlow(QListView::LeftToRight);
    formatCollectionView_->setWrapping(false);
    formatCollectionView_->setMovement(QListView::Static);
    formatCollectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each cell leaves 8 pixels around the tile, 120 by 104 in all; the fixed list height of 96 +
    // 24 = 120 leaves 16 more below the single row, which does not wrap.
    formatCollectionView_->setGridSize(QSize(TileWidth + 8, TileHeight + 8));
    formatCollectionView_->setFixedHeight(TileHeight + 24);
    formatCollectionView_->setStyleSheet(
        QStringLiteral("QListWidget::item { border: 0.5px solid %1; }").arg(qColorFromColor(morvessanGrayLineColor()).name()));
    layout->addWidget(formatCollectionView_);
    auto* timeRow = new QHBoxLayout();
    timeTitleLabel_ = new QLabel(QStringLiteral("Video length:"), this);
    timeLabel_ = new QLabel(this);
    timeRow->addWidget(timeTitleLabel_);
    timeRow->addWidget(timeLabel_, 1);
    layout->addLayout(timeRow);
    auto* buttons = new QHBoxLayout();
    cancelButtonItem_ = new QPushButton(QStringLiteral("Cancel"), this);
    doneButtonItem_ = new QPushButton(this);
    QPalette palette = doneButtonItem_->palette();
    palette.setColor(QPalette::ButtonText, qColorFromColor(morvessanYellowColor()));
    doneButtonItem_->setPalette(palette);
    buttons->addWidget(cancelButtonItem_);
    buttons->addStretch(1);
    buttons->addWidget(doneButtonItem_);
    layout->addLayout(buttons);
    connect(cancelButtonItem_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(doneButtonItem_, &QPushButton::clicked, this, [this] { doneAction(); });
    connect(formatCollectionView_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });

    // The dialog opens with nothing chosen: no length shown and the confirming button off. These
    // calls use the widgets made above, so they have to stay after them.
    timeTitleLabel_->hide();
    timeLabel_->hide();
    showHideNextButton(false);
    initExportCollectionContents();
}

void MVExportVideoController::initExportCollectionContents() {
    formatArray_ = {QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("4x"), QStringLiteral("8x")};
    formatCollectionView_->clear();
    for (const QString& name : formatArray_) {
        auto* item = new QListWidgetItem(name, formatCollectionView_);
        item->setSizeHint(QSize(TileWidth, TileHeight));
        item->setTextAlignment(Qt::AlignCenter);
        setTitleColour(item, morvessanLightGrayColor());
    }
}

// The cases follow the order of the names in formatArray_, so the two must change together: row 2
// is "4x" and gives 4. Row 0 and the initial -1 both fall to the default of 1.
float MVExportVideoController::videoSpeed() const {
    switch (formatType_) {
        case 1: return 2;
        case 2: return 4;
        case 3: return 8;
        default: return 1;
    }
}

// The button is never hidden: when off it stays in the layout, disabled and without text.
void MVExportVideoController::showHideNextButton(bool show) {
    doneButtonItem_->setText(show ? QStringLiteral("Next") : QString());
    doneButtonItem_->setEnabled(show);
}

// Compares the list's selection with selectedRow_ and passes on only real changes. Letting go
// comes first because it hides the length and turns the button off; the other way round it would
// undo what the new tile has just shown. Going from row 0 to row 2 calls didDeselectItem(0), then
// didSelectItem(2).
void MVExportVideoController::selectionChanged() {
    const QList<QListWidgetItem*> selected = formatCollectionView_->selectedItems();
    const int row = selected.isEmpty() ? -1 : formatCollectionView_->row(selected.first());
    if (row == selectedRow_) return;
    if (selectedRow_ >= 0) didDeselectItem(selectedRow_);
    if (row >= 0) didSelectItem(row);
}

void MVExportVideoController::didSelectItem(int row) {
    // Only the tile chosen now is ignored: one chosen again after being let go shows its length again.
    if (row == selectedRow_ || row < 0 || row >= formatArray_.size()) return;
    selectedRow_ = row;
    timeLabel_->show();
    timeTitleLabel_->show();
    // Must be set before the length is asked for, since videoSpeed() reads it: row 3 asks for the
    // length at speed 8.
    formatType_ = row;
    const QString length = MVVideoManager::totalDurationVideosWithSpeed(videoSpeed());
    timeLabel_->setText(length.isEmpty() ? QStringLiteral("--") : length);
    showHideNextButton(!length.isEmpty());
    setTitleColour(formatCollectionView_->item(row), morvessanDarkerGrayColor());
}

// Only selectedRow_ is reset; formatType_ keeps the last choice, so videoSpeed() still answers for
// it while no tile is selected.
void MVExportVideoController::didDeselectItem(int row) {
    if (row == selectedRow_) selectedRow_ = -1;
    showHideNextButton(false);
    timeLabel_->hide();
    timeTitleLabel_->hide();
    setTitleColour(formatCollectionView_->item(row), morvessanLightGrayColor());
}

void MVExportVideoController::cancel() { reject(); }

void MVExportVideoController::doneAction() {
    // This method is public and can be called without a click, so the button's state is checked
    // here as well.
    if (!doneButtonItem_->isEnabled()) return;
    const float speed = videoSpeed();
    // Copied into a local so that the queued call holds its own speed and share step and never
    // reaches into the dialog, which may be destroyed by then.
    MVVideoExporter::ShareStep share = share_;
    accept();
    // The export starts once the dialog is gone.
    MainQueue::shared().async([speed, share] {
        // The active document is looked up when the queued call runs, not at the click; without
        // one nothing is exported.
        const auto controller = MVDocumentController::sharedDocumentController();
        const auto document = controller ? controller->activeMVDocument() : nullptr;
        if (document) MVVideoExporter::exportVideoWithSpeed(document, speed, share);
    });
}
