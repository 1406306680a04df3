/*
 * Lets the user pick a format, writes the document in it to a temporary folder and hands that file
 * to a share page. A click goes through selectFormat(), a short timer, prepareDocumentToExport()
 * and prepareImageWithDocumentURL() to writeImage() or, for the native format, to the document
 * controller's zipping; nested completions then set `fileURL_` and enable Next. A change of
 * quality takes the same route from updateFileToExport(), but forces a new file. `formatType_`
 * holds the chosen row, and the timer callbacks test a weak copy of `alive_` before touching the
 * screen.
 */
#include "app/export/MVExportViewController.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVSlider.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/export/KivExportImage.h"
#include "app/export/MVExportViewControllerDelegate.h"
#include "app/export/MVFormatCollectionCell.h"
#include "app/export/MVImageRepresentation.h"
#include "foundation/NSDictionaryEXIF.h"
#include "foundation/UIImageExif.h"
#include "app/export/MVShareViewController.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSURLFileSize.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLRelationship.h"
#include "formats/psd/OVPhotoshopDocumentExport.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A tile's row is the index into both lists and the value of `formatType_`, so titles, extensions
// and the format enumerators have to keep one order.
const QStringList kTitles = {QStringLiteral("PNG"),           QStringLiteral("JPEG"), QStringLiteral("TIFF"),
                             QStringLiteral("Morvessan Pro"), QStringLiteral("PSD"),  QStringLiteral("PDF")};
const QStringList kExtensions = {QStringLiteral("png"),       QStringLiteral("jpg"), QStringLiteral("tiff"),
                                 QStringLiteral("morvessan"), QStringLiteral("psd"), QStringLiteral("pdf")};
constexpr double kSelectionDelay = 0.01;
constexpr double kQualityDelay = 0.1;
const QSize kTileSize(137, 114);
constexpr int kTileSpacing = 4;
constexpr int kTileColumns = 3;
constexpr int kTileRows = 2;
// The longest side of the picture kept for the share step's preview.
constexpr int kPreviewSide = 1024;
// What a resolution below one pixel per inch counts as.
constexpr int kDefaultResolution = 72;

// The document's resolution in pixels per inch.
int resolutionOf(const KivImage3& image) {
    const auto properties = image.properties();
    const int resolution = properties ? static_cast<int>(properties->integerForKey(QStringLiteral("resolution"))) : 0;
    // An image without properties gives 0 above and so ends at 72 as well.
    return resolution < 1 ? kDefaultResolution : resolution;
}

}  // namespace

MVExportViewController::MVExportViewController(const QUrl& documentURL, QWidget* parent)
    : QDialog(parent), documentURL_(documentURL), exportImage_(std::make_unique<KivExportImage>()) {
    setWindowTitle(QStringLiteral("Export"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    auto* formats = new QWidget(pages_);
    auto* formatsLayout = new QVBoxLayout(formats);
    formatCollectionView_ = new QListWidget(formats);
    formatCollectionView_->setViewMode(QListView::IconMode);
    formatCollectionView_->setFlow(QListView::LeftToRight);
    formatCollectionView_->setWrapping(true);
    formatCollectionView_->setResizeMode(QListView::Adjust);
    formatCollectionView_->setMovement(QListView::Static);
    // Room for all six tiles, three a row, on a fixed grid, without scrolling.
    const QSize cell = kTileSize + QSize(2 * kTileSpacing, 2 * kTileSpacing);
    formatCollectionView_->setGridSize(cell);
    // A scroll bar would take the room of the third column.
    formatCollectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formatCollectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * formatCollectionView_->frameWidth();
    // A grid cell is 145 by 122, the tile's 137 by 114 with 4 on each side, so the minimum is 3 *
    // 145 + 4 = 439 by 2 * 122 + 4 = 248, plus the frame.
    formatCollectionView_->setMinimumSize(kTileColumns * cell.width() + kTileSpacing + frame,
                                          kTileRows * cell.height() + kTileSpacing + frame);
    formatsLayout->addWidget(formatCollectionView_);
    connect(formatCollectionView_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectFormat(formatCollectionView_->row(item)); });

    auto* sizeRow = new QHBoxLayout();
    sizeTitleLabel_ = new QLabel(QStringLiteral("File size:"), formats);
    sizeLabel_ = new QLabel(formats);
    sizeRow->addWidget(sizeTitleLabel_);
    sizeRow->addWidget(sizeLabel_, 1);
    formatsLayout->addLayout(sizeRow);
    sizeTitleLabel_->hide();
    sizeLabel_->hide();

    jpegSettingsContainerView_ = new QWidget(formats);
    auto* jpegRow = new QHBoxLayout(jpegSettingsContainerView_);
    jpegRow->addWidget(new QLabel(QStringLiteral("Quality"), jpegSettingsContainerView_));
    qualitySlider_ = new MVSlider(jpegSettingsContainerView_);
    qualitySlider_->setMinimumWidth(200);
    qualityField_ = new MVNumericField(jpegSettingsContainerView_);
    jpegRow->addWidget(qualitySlider_, 1);
    jpegRow->addWidget(qualityField_);
    formatsLayout->addWidget(jpegSettingsContainerView_);
    jpegSettingsContainerView_->hide();
    // Slider and field share one property object, stored under the key that jpegQuality() reads
    // when the file is written.
    const auto quality = exportImage_->properties()->propertyForKey(QStringLiteral("JPEGQuality"));
    qualitySlider_->configureFromProperty(quality);
    qualityField_->configureFromProperty(quality);
    pages_->addWidget(formats);

    auto* buttons = new QHBoxLayout();
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    doneButton_ = new QPushButton(this);
    // QDialog makes its push buttons auto-default, so without this Enter in the quality field
    // could press one of them.
    for (QPushButton* button : {cancelButton_, doneButton_}) button->setAutoDefault(false);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(doneButton_);
    layout->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] { next(); });
    showHideNextButton(false);

    // Any numeric field ending its editing rewrites (the screen holds only the
    // quality field); only the quality slider's drags do.
    const auto center = NotificationCenter::defaultCenter();
    center->addObserver(this, MVNumericField::DidEndEditingNotification, nullptr,
                        [this](const Notification&) { updateFileToExport(); });
    center->addObserver(this, MVSlider::DidEndDraggingNotification, qualitySlider_,
                        [this](const Notification&) { updateFileToExport(); });

    uniqueTemporaryDirectory_ = KivDirectoryUtility::uniqueTemporarySubdirectory();
    initExportCollectionContents();
}

MVExportViewController::~MVExportViewController() {
    *alive_ = false;
    // Observers and the timer go before clean(), so neither can call into the screen while the
    // document and files are taken away.
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (pending_) pending_->invalidate();
    clean();
}

// A `formatType_` of -1 stands for no format and gives an empty extension.
QString MVExportViewController::fileExtension() const {
    return formatType_ >= 0 && formatType_ < kExtensions.size() ? kExtensions[formatType_] : QString();
}

// item() gives null for a row outside the list, so -1 yields null. The cast holds because
// initExportCollectionContents() sets no other kind of widget.
MVFormatCollectionCell* MVExportViewController::cellForFormat(int format) const {
    QListWidgetItem* item = formatCollectionView_->item(format);
    return item ? static_cast<MVFormatCollectionCell*>(formatCollectionView_->itemWidget(item)) : nullptr;
}

// Opens the document and fills the tiles. `formatArray_` gets its titles only on success, and
// selectFormat() refuses rows beyond that array.
void MVExportViewController::initExportCollectionContents() {
    std::weak_ptr<bool> alive = alive_;
    openDocumentIfClosed([this, alive](std::shared_ptr<MVDocument> document) {
        // The screen may be gone by now; the document is then released here because clean() can no
        // longer do it.
        if (alive.expired()) {
            if (document) document->cleanup();
            return;
        }
        exportDocument_ = std::move(document);
        if (exportDocument_) formatArray_ = kTitles;
        formatCollectionView_->clear();
        for (int row = 0; row < formatArray_.size(); ++row) {
            auto* item = new QListWidgetItem(formatCollectionView_);
            item->setSizeHint(kTileSize);
            formatCollectionView_->setItemWidget(item, new MVFormatCollectionCell(formatArray_[row]));
        }
    });
}

// An already open document is shared and answered at once; otherwise it is opened here, and
// `openedHere_` makes clean() call cleanup() just for that case.
void MVExportViewController::openDocumentIfClosed(const std::function<void(std::shared_ptr<MVDocument>)>& completion) {
    if (auto open = MVDocumentController::sharedDocumentController()->documentForURL(documentURL_)) {
        completion(std::move(open));
        return;
    }
    auto document = MVDocument::initWithFileURL(documentURL_);
    document->openWithCompletionHandler([this, document, completion](bool success) {
        openedHere_ = success;
        if (!success) document->cleanup();
        completion(success ? document : nullptr);
    });
}

void MVExportViewController::selectFormat(int format) {
    if (format == formatType_ || format < 0 || format >= formatArray_.size()) return;
    QListWidgetItem* item = formatCollectionView_->item(format);
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    // The previous mark goes before `formatType_` changes, since that is what tells which row was
    // chosen.
    if (MVFormatCollectionCell* previous = cellForFormat(formatType_)) previous->setChosen(false);
    formatType_ = format;
    formatCollectionView_->setCurrentRow(format);
    jpegSettingsContainerView_->hide();
    sizeLabel_->hide();
    sizeTitleLabel_->hide();
    showHideNextButton(false);
    MVFormatCollectionCell* cell = cellForFormat(format);
    cell->showProgressIndicator();
    // Locked until the completion runs, so a second format cannot be clicked while one is being
    // written.
    formatCollectionView_->setEnabled(false);
    // A weak copy: it expires with the screen, and the callbacks below then return before using
    // `this`.
    std::weak_ptr<bool> alive = alive_;
    // writeImage() encodes before it returns; the short delay gives the event loop a chance to
    // paint the progress indicator first.
    pending_ = MainTimer::scheduledTimer(kSelectionDelay, [this, alive, format] {
        if (alive.expired()) return;
        prepareDocumentToExport(false, [this, alive, format](const QUrl& url, const QString& error) {
            if (alive.expired()) return;
            MVFormatCollectionCell* cell = cellForFormat(format);
            cell->hideProgressIndicator();
            formatCollectionView_->setEnabled(true);
            if (url.isEmpty()) {
                // Back to no format, so the same tile can be clicked again; selectFormat() would
                // otherwise return early.
                formatType_ = -1;
                formatCollectionView_->clearSelection();
                showFailure(error);
                return;
            }
            if (format == JPEG) jpegSettingsContainerView_->show();
            showHideNextButton(true);
            cell->setChosen(true);
        });
    });
}

void MVExportViewController::updateFileToExport() {
    // There is nothing to redo before a format has been chosen and its file made.
    if (formatType_ < 0 || !fileURL_.isValid()) return;
    const int format = formatType_;
    if (MVFormatCollectionCell* cell = cellForFormat(format)) cell->showProgressIndicator();
    showHideNextButton(false);
    std::weak_ptr<bool> alive = alive_;
    pending_ = MainTimer::scheduledTimer(kQualityDelay, [this, alive, format] {
        if (alive.expired()) return;
        // With `update` true the file already there is replaced, so the new quality takes effect.
        prepareDocumentToExport(true, [this, alive, format](const QUrl& url, const QString& error) {
            if (alive.expired()) return;
            if (MVFormatCollectionCell* cell = cellForFormat(format)) cell->hideProgressIndicator();
            if (url.isEmpty()) {
                showFailure(error);
                return;
            }
            showHideNextButton(true);
        });
    });
}

// Stores the outcome in `fileURL_`, which next() and clean() rely on, and shows the file's size
// before passing the result on; on an error the URL is empty.
void MVExportViewController::prepareDocumentToExport(bool update, const FileCompletion& completion) {
    prepareImageWithDocumentURL(update, [this, completion](const QUrl& url, const QString& error) {
        fileURL_ = error.isEmpty() ? url : QUrl();
        if (fileURL_.isValid()) {
            const auto size = calculateFileSize(fileURL_);
            sizeLabel_->setText(QLocale().formattedDataSize(static_cast<qint64>(size.value_or(0))));
            sizeLabel_->show();
            sizeTitleLabel_->show();
        }
        completion(fileURL_, error);
    });
}

// Gives an empty URL without a temporary folder or when "Export" cannot be made. mkpath() also
// succeeds for an existing folder, so this can run before each write.
QUrl MVExportViewController::createExportSubdirectory() const {
    if (uniqueTemporaryDirectory_.isEmpty()) return {};
    const QString path = QDir(uniqueTemporaryDirectory_.toLocalFile()).filePath(QStringLiteral("Export"));
    return QDir().mkpath(path) && QFileInfo(path).isDir() ? QUrl::fromLocalFile(path) : QUrl();
}

// With `update` false a file made earlier for this format is reused, with true it is made anew.
// The completion gets either the file's URL or an error text; encoded formats call it before this
// returns, zipping when the controller reports.
void MVExportViewController::prepareImageWithDocumentURL(bool update, const FileCompletion& completion) {
    const QUrl folder = createExportSubdirectory();
    if (folder.isEmpty()) {
        completion({}, QStringLiteral("The folder for exported files could not be made."));
        return;
    }
    // The name depends on the document and the extension alone, so each format has one file, which
    // later calls find again.
    const QUrl target =
        QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(filename(documentURL_) + "." + fileExtension()));
    const QString path = target.toLocalFile();
    // The second condition keeps the removal below to paths under the temporary directory.
    if (QFileInfo::exists(path) && contains(KivDirectoryUtility::temporaryDirectory(), target)) {
        if (!update) {
            completion(target, {});
            return;
        }
        // The path may be a folder or a file; the call that does not fit leaves it alone.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
    if (formatType_ == Native) {
        std::weak_ptr<bool> alive = alive_;
        // The native format is the document itself, zipped, so no picture is composed or encoded.
        MVDocumentController::sharedDocumentController()->zipDocument(
            documentURL_, target, [alive, target, completion](bool zipped) {
                if (alive.expired()) return;
                completion(zipped ? target : QUrl(),
                           zipped ? QString() : QStringLiteral("The document could not be zipped."));
            });
        return;
    }
    const QString error = writeImage(target);
    completion(error.isEmpty() ? target : QUrl(), error);
}

// The image's own EXIF properties when it has some, else the encoder's read back
// and cleaned (which names this program as the software); either way the file
// states the document's resolution. The data is left as it is when its type
// cannot carry properties (PDF, whose page size says the resolution).
QByteArray MVExportViewController::withImageProperties(const KivImage3& image, const QByteArray& data) {
    QVariantMap properties;
    if (!image.exifData().isEmpty())
        properties = image.exifData();
    else if (const std::optional<QVariantMap> encoded = exifWithImageData(data))
        properties = validateDictionaryWithExifData(*encoded);
    const int resolution = resolutionOf(image);
    // Set last, so the document's resolution replaces whatever the properties held under these
    // keys.
    properties.insert(QStringLiteral("DPIWidth"), resolution);
    properties.insert(QStringLiteral("DPIHeight"), resolution);
    const QByteArray written = appendExifData(properties, data);
    return written.isEmpty() ? data : written;
}

// Null when the document did not open or has no image; both callers test for it.
std::shared_ptr<KivImage3> MVExportViewController::exportKivImage() const {
    const std::shared_ptr<MVDocumentImage> documentImage = exportDocument_ ? exportDocument_->image() : nullptr;
    return documentImage ? documentImage->kivImage() : nullptr;
}

QImage MVExportViewController::compositeToWrite(KivImage3& image) {
    QImage composite = image.exportOSImage();
    if (composite.isNull()) return composite;
    // Pixels per inch divided by 0.0254 metres per inch: 72 gives 2834.6, rounded to 2835, and 300
    // gives 11811.
    const int dotsPerMeter = static_cast<int>(std::lround(resolutionOf(image) / 0.0254));
    composite.setDotsPerMeterX(dotsPerMeter);
    composite.setDotsPerMeterY(dotsPerMeter);
    return composite;
}

// The preview is composed anew from the image, not read from the file, so no decoder for the
// written format is needed.
QImage MVExportViewController::previewOfFile() const {
    const std::shared_ptr<KivImage3> image = exportKivImage();
    if (!image) return {};
    QImage written = compositeToWrite(*image);
    // A JPEG has no transparency: it holds the picture over white.
    if (formatType_ == JPEG) written = MVImageRepresentation::overWhite(written);
    // Scaling only goes down: 4096 by 2048 becomes 1024 by 512, while a smaller picture keeps its
    // size.
    return written.width() > kPreviewSide || written.height() > kPreviewSide
               ? written.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : written;
}

// Returns an empty string on success, else the text that showFailure() puts before the user.
QString MVExportViewController::writeImage(const QUrl& target) {
    const std::shared_ptr<KivImage3> image = exportKivImage();
    if (!image) return QStringLiteral("The document has no image to export.");
    // PSD works from the image itself and so returns before the flat composite is made.
    if (formatType_ == PSD) {
        // The layered file is written under a temporary name and renamed when complete.
        Error error;
        if (OVPhotoshopDocumentExport(*image).exportToPSDWithURL(target, &error)) return {};
        return error ? error.localizedDescription() : QStringLiteral("The PSD file could not be written.");
    }
    const QImage composite = compositeToWrite(*image);
    if (composite.isNull()) return QStringLiteral("The document's picture could not be made.");
    QByteArray data;
    switch (formatType_) {
        case PNG:
            data = MVImageRepresentation::png(composite);
            break;
        case JPEG:
            data = MVImageRepresentation::jpeg(composite, exportImage_->jpegQuality());
            break;
        case TIFF:
            data = MVImageRepresentation::tiff(composite);
            break;
        case PDF:
            data = MVImageRepresentation::pdf(composite,
                                              image->properties()->integerForKey(QStringLiteral("resolution")),
                                              QFileInfo(target.toLocalFile()).completeBaseName());
            break;
        // Leaves the data empty, so a format without an encoder ends in the error below.
        default:
            break;
    }
    if (data.isEmpty()) return QStringLiteral("The picture could not be encoded as %1.").arg(formatArray_[formatType_]);
    data = withImageProperties(*image, data);
    // QSaveFile replaces the target only at commit(), so a failed write leaves no half-written
    // file for a later call to reuse.
    QSaveFile file(target.toLocalFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("The file could not be written: %1").arg(file.errorString());
    return {};
}

void MVExportViewController::showHideNextButton(bool show) {
    // The button keeps its name while it waits for a file.
    doneButton_->setText(QStringLiteral("Next"));
    doneButton_->setEnabled(show);
}

void MVExportViewController::showFailure(const QString& reason) {
    showHideNextButton(false);
    // The earlier alert is dropped first, so repeated failures do not stack up message boxes.
    if (alert_) alert_->deleteLater();
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export"),
                             QStringLiteral("The file could not be exported."), QMessageBox::Ok, this);
    alert_->setInformativeText(reason);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->open();
}

void MVExportViewController::next() {
    if (!fileURL_.isValid() || !doneButton_->isEnabled()) return;
    // Pressing Next again after coming back makes a fresh share page, since the file and its
    // preview may have changed meanwhile.
    if (shareViewController_) {
        pages_->removeWidget(shareViewController_);
        shareViewController_->deleteLater();
    }
    shareViewController_ = new MVShareViewController(this, documentURL_, fileURL_, pages_, previewOfFile());
    pages_->addWidget(shareViewController_);
    pages_->setCurrentWidget(shareViewController_);
    // Hidden while the share page is up; shareControllerDidCancel() brings it back.
    doneButton_->hide();
}

void MVExportViewController::cancel() {
    // The dialog ends before the delegate hears of it. Deletion on close is left to the event
    // loop, so `*this` is still valid for the call.
    QDialog::reject();
    if (const auto delegate = delegate_.lock()) delegate->exportControllerWasCancelled(*this);
}

// `fileURL_` names a temporary file that clean() removes with the screen, so the delegate has to
// use it before then.
void MVExportViewController::shareControllerDidExportFile() {
    QDialog::accept();
    if (const auto delegate = delegate_.lock()) delegate->exportControllerDidExportFileAtURL(*this, fileURL_);
}

// The file is still in place, so Next is enabled again without a new export.
void MVExportViewController::shareControllerDidCancel() {
    pages_->setCurrentIndex(0);
    doneButton_->show();
    showHideNextButton(true);
}

void MVExportViewController::clean() {
    // A document that was open before this screen is merely let go, as others may still use it.
    if (exportDocument_ && openedHere_) exportDocument_->cleanup();
    exportDocument_.reset();
    if (fileURL_.isValid() && !uniqueTemporaryDirectory_.isEmpty())
        QDir(QDir(uniqueTemporaryDirectory_.toLocalFile()).filePath(QStringLiteral("Export"))).removeRecursively();
}
