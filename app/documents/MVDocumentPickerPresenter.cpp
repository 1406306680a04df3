/*
 * Lets the user pick a file from a menu or a file dialog and turns it into a new document or a
 * layer of the active one. Presenting stores the import mode, and the picked URL is routed by the
 * mode stored last. A document import runs asynchronously between showing and hiding the app's
 * progress alert, while a layer import decodes and adds the picture before it returns. Results
 * leave through report(), which uses up the completion handler, so a caller sets a new one for
 * each import. Callbacks that can outlive the presenter hold it by QPointer and test it first.
 */
#include "app/documents/MVDocumentPickerPresenter.h"

#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImporter.h"
#include "app/documents/MVFileFormat.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "app/documents/MVPasteboardController.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "platform/MainQueue.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>


namespace {

QString patterns(const QStringList& extensions) {
    QStringList list;
    for (const QString& extension : extensions) list.append(QStringLiteral("*.") + extension);
    return list.join(QLatin1Char(' '));
}

}  // namespace

MVDocumentPickerPresenter::MVDocumentPickerPresenter(QWidget* presentingWindow, QObject* parent)
    : QObject(parent), presentingWindow_(presentingWindow) {}

MVDocumentPickerPresenter::~MVDocumentPickerPresenter() {
    // The menu and the dialog are children of the presenting window and delete themselves when
    // closed, so either may be gone already; the QPointers are null then, and deleting null does
    // nothing.
    delete picker_.data();
    delete menu_.data();
}

QMenu* MVDocumentPickerPresenter::documentMenu() const { return menu_.data(); }

bool MVDocumentPickerPresenter::documentMenuHasAdditionalOptions() const {
    return imagePickerPresenter_ || (pasteboardController_ && (pasteboardController_->canCopyFromPasteboard() ||
                                                               pasteboardController_->canCopyToPasteboard()));
}

QFileDialog* MVDocumentPickerPresenter::documentPicker() const { return picker_.data(); }

QStringList MVDocumentPickerPresenter::nameFiltersForImportMode(unsigned importMode) {
    QStringList imageExtensions = MVFileFormat::supportedImageExtensions();
    // isImageFile judges a whole file name, so each extension is tried behind a dummy base name:
    // "png" is asked about as "a.png".
    imageExtensions.removeIf([](const QString& extension) { return !MVFileFormat::isImageFile(QStringLiteral("a.") + extension); });
    const QString images = patterns(imageExtensions);
    const QString documents = patterns({MVFileFormat::nativeExtension});
    const QString psd = QStringLiteral("*.psd");
    switch (importMode) {
        case ImportAsDocument:
            return {QStringLiteral("All supported files (%1 %2 %3)").arg(documents, psd, images),
                    QStringLiteral("Morvessan documents, also zipped (%1)").arg(documents),
                    QStringLiteral("PSD files (%1)").arg(psd), QStringLiteral("Images (%1)").arg(images)};
        case ImportAsLayer:
            return {QStringLiteral("Images (%1)").arg(images)};
        default:
            return {};
    }
}

void MVDocumentPickerPresenter::presentImportDocumentMenu(unsigned importMode) {
    if (!documentMenuHasAdditionalOptions()) return presentImportDocumentPicker(importMode);
    importMode_ = importMode;
    delete menu_.data();
    auto* menu = new QMenu(presentingWindow_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The options hand the work over: only a menu closed without a choice reports.
    auto chosen = std::make_shared<bool>(false);
    QPointer<MVDocumentPickerPresenter> self = this;
    const auto option = [menu, chosen, self](const QString& title, std::function<void(MVDocumentPickerPresenter&)> run) {
        // The flag is set before the work runs, so the check after hiding sees it. The
        // connection's context is the menu, not the presenter, which may therefore be gone by then
        // and is tested separately.
        QObject::connect(menu->addAction(title), &QAction::triggered, menu, [chosen, self, run = std::move(run)] {
            *chosen = true;
            if (self) run(*self);
        });
    };
    if (pasteboardController_ && pasteboardController_->canCopyFromPasteboard()) {
        option(QStringLiteral("Clipboard"), [](MVDocumentPickerPresenter& presenter) {
            // The mode as it is when the option is chosen.
            if (presenter.importMode_ != ImportAsDocument) {
                presenter.pasteboardController_->copyImageAsLayerFromPasteboard();
            } else {
                presenter.pasteboardController_->copyImageAsDocumentFromPasteboard();
            }
        });
    }
    if (imagePickerPresenter_) {
        option(QStringLiteral("Photos"), [importMode](MVDocumentPickerPresenter& presenter) {
            presenter.imagePickerPresenter_->presentPhotoPickerInMode(
                importMode == ImportAsLayer ? MVImagePickerPresenter::ImportAsLayer : MVImagePickerPresenter::ImportAsDocument);
        });
    }
    option(QStringLiteral("Files..."), [importMode](MVDocumentPickerPresenter& presenter) {
        presenter.presentImportDocumentPicker(importMode);
    });
    connect(menu, &QMenu::aboutToHide, this, [self, chosen] {
        // A chosen action is triggered after the menu hides: judged one turn later.
        MainQueue::shared().async([self, chosen] {
            if (self && !*chosen) self->documentPickerWasCancelled();
        });
    });
    menu_ = menu;
    const QWidget* anchor = presentingWindow_;
    // popup() returns at once, so the choice arrives later through the signals connected above.
    // The menu's corner goes to the window's centre, or to the global point (0, 0) without a
    // window.
    menu->popup(anchor ? anchor->mapToGlobal(anchor->rect().center()) : QPoint());
}

void MVDocumentPickerPresenter::presentImportDocumentPicker(unsigned importMode) {
    importMode_ = importMode;
    delete picker_.data();
    auto* dialog = new QFileDialog(presentingWindow_, QStringLiteral("Open"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFiltersForImportMode(importMode));
    if (const QUrl documents = MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory();
        !documents.isEmpty())
        dialog->setDirectory(documents.toLocalFile());
    QPointer<MVDocumentPickerPresenter> self = this;
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self) self->documentPickerDidPickDocumentAtURL(QUrl::fromLocalFile(file));
    });
    connect(dialog, &QFileDialog::rejected, this, [self] {
        if (self) self->documentPickerWasCancelled();
    });
    picker_ = dialog;
    // open() does not wait. The pick comes back through fileSelected, when importMode_ must still
    // hold the mode this dialog was opened for.
    dialog->open();
}

// A cancelled pick is false with an empty error. An unknown mode, a missing active image and a
// refused layer give the same pair, so a handler cannot tell these cases apart.
void MVDocumentPickerPresenter::documentPickerWasCancelled() { report(false, Error()); }

void MVDocumentPickerPresenter::documentPickerDidPickDocumentAtURL(const QUrl& url) {
    // An empty URL ends here without a report, so the completion handler stays set.
    if (url.isEmpty()) return;
    switch (importMode_) {
        case ImportAsDocument:
            return importAsDocument(url);
        case ImportAsLayer:
            return importAsLayer(url);
        default:
            return report(false, Error());
    }
}

void MVDocumentPickerPresenter::importAsDocument(const QUrl& url) {
    const QString fileName = QFileInfo(url.toLocalFile()).fileName();
    QPointer<MVDocumentPickerPresenter> self = this;
    const auto import = [self, url, fileName] {
        MVDocumentImporter::sharedDocumentImporter()->importDocument(
            url, [self, fileName](std::shared_ptr<MVDocument> document, const Error& error) {
                const auto finish = [self, fileName, document, error] {
                    // A document without an error is shown at once. With an error,
                    // showAlertWithError queues the alert and decides: for a rescaled picture it
                    // returns true, so the document is shown, yet the handler gets false with that
                    // notice as the error. For a real failure it returns false and nothing is
                    // shown. Once the presenter is gone, no alert comes up and a document with a
                    // notice is not shown.
                    const bool show = (document && !error) || (error && self && self->showAlertWithError(error, fileName));
                    MVAppController* app = MVAppController::sharedInstance();
                    if (app && document && show) app->showDocument(document);
                    if (self) self->report(document && !error, error);
                };
                MVAppController* app = MVAppController::sharedInstance();
                if (app) {
                    app->hideProgressAlert(finish);
                } else {
                    finish();
                }
            });
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return import();
    app->showProgressAlertWithTitle(QStringLiteral("Opening \"%1\"...").arg(fileName), QString(),
                                    KivProgressAlertKind::Activity, {}, import);
}

void MVDocumentPickerPresenter::importAsLayer(const QUrl& url) {
    const uint64_t limit = KivStorageManager::sharedInstance().maxImagePixels();
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    // The size the header tells is judged before any pixel is read.
    const QSize announced = reader.size();
    const auto fits = [limit](QSize size) {
        // Multiplied as float because the product can pass the range of int: 50000 x 50000 is
        // 2,500,000,000, above 2,147,483,647. Float keeps 24 significant bits, so near a large
        // limit the comparison is rounded; a picture of exactly the limit fits.
        return static_cast<float>(size.width()) * static_cast<float>(size.height()) <= static_cast<float>(limit);
    };
    const QString fileName = QFileInfo(url.toLocalFile()).fileName();
    const auto tooLarge = [this, limit, &fileName] {
        const Error error = MVDocumentErrorWithInfo(MVDocumentErrorImageSizeExceedsLimit,
                                                    {{MVDocumentErrorMaxPixelsKey, static_cast<double>(limit)}});
        (void)showAlertWithError(error, fileName);
        report(false, error);
    };
    if (announced.isValid() && !fits(announced)) return tooLarge();
    // Some formats do not tell their size in the header; the limit itself is then the number of
    // pixels allowed. The factors are widened before multiplying so that the product cannot
    // overflow int.
    const uint64_t pixels =
        announced.isValid() ? static_cast<uint64_t>(announced.width()) * static_cast<uint64_t>(announced.height()) : limit;
    MVDocumentImporter::allowDecodingPixels(reader, pixels);
    const QImage image = reader.read();
    // Judged again on the decoded picture, since the header may have given no size.
    if (!image.isNull() && !fits(image.size())) return tooLarge();
    if (image.isNull()) {
        // Not a picture: said so, and no layer is added.
        const Error error = MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile),
                                                       MVFileReadError(NSFileReadCorruptFileError));
        (void)showAlertWithError(error, fileName);
        return report(false, error);
    }
    const std::shared_ptr<KivImage3> active = MVDocumentController::sharedDocumentController()->activeKivImage();
    if (!active) return report(false, Error());
    if (!active->addLayerWithOSImage(image, QStringLiteral("Import Photo"))) return report(false, Error());
    active->refreshCanvas();
    report(true, Error());
}

// Looks in the error for a notice, the rescaled one first, so an error that holds both notices is
// announced as rescaled. Anything else gets the import error text. `rescaled` is the result for
// both notices, not only for a scaled picture.
bool MVDocumentPickerPresenter::showAlertWithError(const Error& error, const QString& fileName) {
    QString title;
    QString text;
    bool rescaled = false;
    if (const Error* notice = underlyingErrorWithDomain(error, MVDocumentErrorDomain, MVDocumentErrorImageRescaled)) {
        title = QStringLiteral("Image rescaled");
        text = localizedFormattedMessage(*notice);
        rescaled = true;
    } else if (const Error* psd = underlyingErrorWithDomain(error, OVPhotoshopDocumentReader::ErrorDomain,
                                                            OVPhotoshopDocumentReader::LayersMayLookDifferent)) {
        // The PSD file opened; what it shows differently is said with it.
        title = psd->localizedDescription();
        text = localizedFormattedMessage(*psd);
        rescaled = true;
    } else {
        title = QStringLiteral("Import Error");
        // Both values go into one arg() call, which fills the places in a single pass: a file
        // named "a%2.png" keeps its "%2" instead of having the description put there.
        text = QStringLiteral("Failed to import \"%1\": %2").arg(fileName, error.localizedDescription());
    }
    // Shown one turn later, once the dialog and the progress alert are gone.
    MainQueue::shared().async([title, text] {
        if (MVAppController* app = MVAppController::sharedInstance()) app->showInfoAlertWithTitle(title, text);
    });
    return rescaled;
}

void MVDocumentPickerPresenter::report(bool success, const Error& error) {
    // The handler is moved out and cleared before the call, so it can set a new handler or start
    // another import without having it wiped afterwards, and a second report finds nothing to
    // call. Moving alone does not promise an empty std::function.
    Completion completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (completion) completion(success, error);
}
