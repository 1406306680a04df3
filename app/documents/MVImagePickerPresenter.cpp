/*
 * Carries pictures from a file dialog into documents and from memory into the pictures folder,
 * with report as the common end. A pick goes from the dialog's signal to
 * imagePickerDidPickImageAtURL, which chooses an import function by the stored mode and the file's
 * extension. Imports and exports do their work inside whileShowingActivityAlert and pass the
 * outcome to afterHidingProgressAlert, where results are shown and reported. Since that work may
 * end after the presenter is gone, the callbacks hold a QPointer and test it before touching the
 * object. Set the completion handler before starting, because report empties it.
 */
#include "app/documents/MVImagePickerPresenter.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImporter.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLUnique.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A message alert one turn later, once the dialog and the progress alert are gone.
void showAlertLater(const QString& title, const QString& text) {
    // Both strings are captured by value: the caller's references may be dead when the queued
    // block runs.
    MainQueue::shared().async([title, text] {
        if (MVAppController* app = MVAppController::sharedInstance()) app->showInfoAlertWithTitle(title, text);
    });
}

}  // namespace

MVImagePickerPresenter::MVImagePickerPresenter(QWidget* presentingWindow, QObject* parent)
    : QObject(parent), presentingWindow_(presentingWindow) {}

// The dialog is a child of the presenting window, not of this object, so it has to be deleted
// here. If it has already closed and gone, picker_ is null and the delete does nothing.
MVImagePickerPresenter::~MVImagePickerPresenter() { delete picker_.data(); }

QFileDialog* MVImagePickerPresenter::imagePickerController() const { return picker_.data(); }

QString MVImagePickerPresenter::photoLibraryDirectory() {
    QString folder = qEnvironmentVariable("XDG_PICTURES_DIR");
    // qEnvironmentVariable expands nothing, so a leading "$HOME" (5 characters) is replaced by
    // hand: "$HOME/Pictures" becomes "/home/u/Pictures" when the home directory is "/home/u".
    if (folder.startsWith(QStringLiteral("$HOME"))) folder.replace(0, 5, QDir::homePath());
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return folder;
}

QStringList MVImagePickerPresenter::nameFilters() {
    QStringList patterns;
    // isImageFile judges a file name, so each extension is tried on a made-up one: "png" is tested
    // as "a.png".
    for (const QString& extension : MVFileFormat::supportedImageExtensions())
        if (MVFileFormat::isImageFile(QStringLiteral("a.") + extension)) patterns.append(QStringLiteral("*.") + extension);
    // PSD is added by hand because the loop gathers image extensions. The patterns are joined by
    // spaces, the form Qt expects between the brackets of one filter.
    patterns.append(QStringLiteral("*.psd"));
    return {QStringLiteral("Images and PSD files (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void MVImagePickerPresenter::presentPhotoPickerInMode(unsigned importMode) {
    if (picker_) {
        picker_->raise();
        return;
    }
    // Stored after the check above, because the mode is read when a file is picked: a dialog
    // already open must keep the mode it was opened with.
    importMode_ = importMode;
    auto* dialog = new QFileDialog(presentingWindow_, QStringLiteral("Pictures"));
    // Qt wants this option set before the dialog's other properties.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    // Closing destroys the dialog, which also clears picker_, so the next call builds a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters());
    const QString folder = photoLibraryDirectory();
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    QPointer<MVImagePickerPresenter> self = this;
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self) self->imagePickerDidPickImageAtURL(QUrl::fromLocalFile(file));
    });
    connect(dialog, &QFileDialog::rejected, this, [self] {
        if (self) self->imagePickerDidCancel();
    });
    picker_ = dialog;
    // open returns at once; the outcome arrives later through one of the two signals connected
    // above.
    dialog->open();
}

// A cancel is reported as no success with an empty error, so there is nothing for the handler to
// show.
void MVImagePickerPresenter::imagePickerDidCancel() { report(false, Error()); }

void MVImagePickerPresenter::imagePickerDidPickImageAtURL(const QUrl& url) {
    if (url.isEmpty()) return;
    if (importMode_ == ImportAsDocument) {
        if (MVFileFormat::isAdobePSDFile(url.toLocalFile())) return importPSDFileAsDocument(url);
        return importPhotoAsDocument(url);
    }
    if (importMode_ == ImportAsLayer) return importPhotoAsLayer(url);
    // An unknown mode still reports, so that a waiting handler is released.
    report(false, Error());
}

void MVImagePickerPresenter::importPhotoAsDocument(const QUrl& url) {
    QPointer<MVImagePickerPresenter> self = this;
    MVAppController::whileShowingActivityAlert(QStringLiteral("Opening selected photo..."), [self, url] {
        MVDocumentImporter::sharedDocumentImporter()->readImageFromURL(url, [self](const QImage& image, const Error& readError) {
            // The single way out of both asynchronous steps, reading and importing, so the
            // progress alert is hidden and the outcome reported in one place.
            const auto finish = [self](std::shared_ptr<MVDocument> document, const Error& error) {
                MVAppController::afterHidingProgressAlert([self, document, error] {
                    MVAppController* app = MVAppController::sharedInstance();
                    if (document && app) app->showDocument(document);
                    // An error may come together with a document, as a notice. Success is then
                    // reported as false with the notice attached, although the document is shown.
                    if (self) self->report(document && !error, error);
                    // The photo was scaled down to fit: said once the document is up.
                    if (const Error* notice = underlyingErrorWithDomain(error, MVDocumentErrorDomain,
                                                                        MVDocumentErrorImageRescaled);
                        notice && document)
                        showAlertLater(QStringLiteral("Image rescaled"), localizedFormattedMessage(*notice));
                });
            };
            if (image.isNull())
                return finish(nullptr,
                              MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), readError));
            MVDocumentImporter::sharedDocumentImporter()->importImage(
                image, QStringLiteral("Photo"), {},
                [finish, readError](std::shared_ptr<MVDocument> document, const Error& error) {
                    // A successful import passes on readError, which can hold the notice that the
                    // photo was scaled while being read; otherwise the import's own error counts.
                    finish(document, document && !error ? readError : error);
                });
        });
    });
}

void MVImagePickerPresenter::importPSDFileAsDocument(const QUrl& url) {
    QPointer<MVImagePickerPresenter> self = this;
    MVAppController::whileShowingActivityAlert(QStringLiteral("Opening selected PSD document..."), [self, url] {
        MVDocumentImporter::sharedDocumentImporter()->importPSDFileAtURL(
            url, [self](std::shared_ptr<MVDocument> document, const Error& error) {
                MVAppController::afterHidingProgressAlert([self, document, error] {
                    MVAppController* app = MVAppController::sharedInstance();
                    if (document && app) app->showDocument(document);
                    // With no document the error goes to the handler alone; the alert below is for
                    // documents that opened with a warning.
                    if (self) self->report(document && !error, error);
                    // Layers that may look different or were damaged: said once the document is up.
                    if (document && error)
                        showAlertLater(error.localizedDescription(), localizedFormattedMessage(error));
                });
            });
    });
}

void MVImagePickerPresenter::importPhotoAsLayer(const QUrl& url) {
    QPointer<MVImagePickerPresenter> self = this;
    MVAppController::whileShowingActivityAlert(QStringLiteral("Opening selected photo..."), [self, url] {
        // Stays false on each path that adds no layer. Without an active document, or when the
        // layer is refused, the report is false with an empty error.
        bool added = false;
        Error error;
        const std::shared_ptr<KivImage3> image = MVDocumentController::sharedDocumentController()->activeKivImage();
        if (image) {
            QImageReader reader(url.toLocalFile());
            reader.setAutoTransform(true);
            // The header may give no valid size; the file then goes on to decoding. The product is
            // taken in float because int would overflow: 50000 x 50000 is 2,500,000,000, above
            // 2,147,483,647. A quarter turn by the auto transform leaves the product unchanged.
            const QSize size = reader.size();
            const uint64_t limit = KivStorageManager::sharedInstance().maxImagePixels();
            // The limit of pasting, judged on the size the header tells before any pixel is read.
            if (size.isValid() && static_cast<float>(size.width()) * static_cast<float>(size.height()) >
                                      static_cast<float>(limit)) {
                error = MVDocumentErrorWithInfo(MVDocumentErrorImageSizeExceedsLimit,
                                                {{MVDocumentErrorMaxPixelsKey, static_cast<double>(limit)}});
                // The alert is shown here, while the same error still travels on to the handler.
                KivImage3::showAlertWithError(error, QFileInfo(url.toLocalFile()).fileName());
            } else {
                // Must come before read, which does the decoding.
                MVDocumentImporter::allowDecodingPixels(reader, limit);
                const QImage picture = reader.read();
                if (picture.isNull()) {
                    error = MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile),
                                                       MVFileReadError(NSFileReadCorruptFileError));
                } else if (image->addLayerWithOSImage(picture, QStringLiteral("Import Photo"))) {
                    // The canvas is refreshed once the layer is in the document, not after a
                    // refusal.
                    image->updateCanvasContent();
                    added = true;
                }
            }
        }
        MVAppController::afterHidingProgressAlert([self, added, error] {
            if (self) self->report(added, error);
        });
    });
}

void MVImagePickerPresenter::presentExportPhotoPicker(const QImage& image, unsigned exportMode) {
    QPointer<MVImagePickerPresenter> self = this;
    // The image is captured by value; QImage shares its pixels, so this costs little and keeps
    // them alive until the block runs.
    MVAppController::whileShowingActivityAlert(QStringLiteral("Exporting selected image..."), [self, image, exportMode] {
        if (self) self->saveToPhotoLibrary(image, exportMode);
    });
}

void MVImagePickerPresenter::saveToPhotoLibrary(const QImage& image, unsigned exportMode) {
    // Any mode other than ExportPNG writes a JPEG.
    const bool png = exportMode == ExportPNG;
    const QString folder = photoLibraryDirectory();
    Error error;
    QUrl saved;
    if (image.isNull()) {
        error = MVFileReadError(NSFileWriteUnknownError);
    } else if (folder.isEmpty() || !QDir().mkpath(folder)) {
        error = MVFileReadError(NSFileWriteUnknownError);
    } else {
        const QUrl url = uniqueLocalFileURL(QStringLiteral("Photo"), png ? QStringLiteral("png") : QStringLiteral("jpg"),
                                            QUrl::fromLocalFile(folder), false);
        // JPEG keeps no transparency: the picture is laid on white first.
        QImage written = image;
        if (!png && image.hasAlphaChannel()) {
            // A new QImage holds undefined pixels, so white is filled in before drawing. Black at
            // half opacity then comes out mid-grey. The painter ends with this block, before the
            // writer reads the picture.
            written = QImage(image.size(), QImage::Format_RGB32);
            written.fill(Qt::white);
            QPainter painter(&written);
            painter.drawImage(0, 0, image);
        }
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
        // leaves no half-written picture under the final name.
        QSaveFile file(url.toLocalFile());
        QImageWriter writer(&file, png ? "png" : "jpg");
        if (!png) writer.setQuality(90);
        // The order matters: commit is reached only after the whole picture has been encoded.
        if (file.open(QIODevice::WriteOnly) && writer.write(written) && file.commit()) {
            saved = url;
        } else {
            error = MVFileReadError(NSFileWriteUnknownError);
        }
    }
    QPointer<MVImagePickerPresenter> self = this;
    MVAppController::afterHidingProgressAlert([self, saved, error] {
        // The failure alert needs nothing from the presenter, so it comes before the test of self.
        if (error)
            showAlertLater(QStringLiteral("Export Error"), QStringLiteral("Failed to export %1: %2")
                                                               .arg(QStringLiteral("the selected photo"),
                                                                    error.localizedDescription()));
        if (!self) return;
        // Set before report, so the handler can already read the new location. A failed export
        // keeps the previous one.
        if (!saved.isEmpty()) self->lastSavedURL_ = saved;
        self->report(!error, error);
    });
}

void MVImagePickerPresenter::report(bool success, const Error& error) {
    // The handler is taken out and the member cleared before the call, so a handler that sets a
    // new one for the next operation does not lose it. The explicit nullptr is needed because a
    // moved-from std::function has an unspecified state.
    Completion completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (completion) completion(success, error);
}
