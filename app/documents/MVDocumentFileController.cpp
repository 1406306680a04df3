/*
 * Renames a document or a plain file or folder on behalf of a widget, asking for the new name in a
 * window-modal dialog. The dialog checks the name as it is typed, and confirming it leads to one
 * of two paths: an open document is autosaved and moved as one of its own file operations,
 * anything else is moved by the coordinated file manager. Both paths check length and collisions
 * before touching the disk, and report through a completion that gets the new URL, or an empty URL
 * with an error. Callbacks hold the controller weakly, so a pending rename does not keep it alive.
 */
#include "app/documents/MVDocumentFileController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVFileFormat.h"
#include "app/documents/UIDocumentSave.h"
#include "app/shell/MVAppController.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSStringUnique.h"
#include "foundation/NSURLFilename.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

Error fileExistsError(const QUrl& url) {
    return Error(NSCocoaErrorDomain, NSFileWriteFileExistsError,
                 {{Error::LocalizedDescriptionKey,
                   QStringLiteral("An item named \"%1\" already exists in this location.")
                       .arg(QFileInfo(url.toLocalFile()).fileName())},
                  {Error::FilePathKey, url.toLocalFile()}});
}

// Sizes are UTF-8 bytes, not characters: a name of three "é" is reported as 6 bytes.
Error nameTooLongError(const QString& name, qsizetype limit) {
    return Error(NSCocoaErrorDomain, NSFileWriteInvalidFileNameError,
                 {{Error::LocalizedDescriptionKey,
                   QStringLiteral("\"%1\" is too long for a name: it takes %2 bytes, at most %3 can be used.")
                       .arg(name)
                       .arg(name.toUtf8().size())
                       .arg(limit)}});
}

// QFileInfo::exists() follows symbolic links and is false for a link whose target is gone. Such a
// link still occupies the name, hence the second test.
bool itemExists(const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    return info.exists() || info.isSymLink();
}

}  // namespace

// The controller must be owned by a shared_ptr, because the dialog and move callbacks rely on
// weak_from_this(), which yields an empty pointer for an object without such an owner.
std::shared_ptr<MVDocumentFileController> MVDocumentFileController::initWithPresentingViewController(
    QWidget* presenting) {
    return std::shared_ptr<MVDocumentFileController>(new MVDocumentFileController(presenting));
}

MVDocumentFileController::MVDocumentFileController(QWidget* presenting) : presenting_(presenting) {}

// Deletion is deferred because the last reference can go away inside the dialog's own accepted
// handler, where deleting the dialog at once would destroy the sender of a running signal.
MVDocumentFileController::~MVDocumentFileController() {
    if (dialog_) dialog_->deleteLater();
    if (errorAlert_) errorAlert_->deleteLater();
}

QWidget* MVDocumentFileController::alertParent() const {
    return presenting_ ? presenting_->window() : nullptr;
}

// Covers path separators, wildcards, quotes, line breaks and tabs, and a leading dot, which also
// rules out "." and "..". An empty name passes here, so callers test for it separately.
bool MVDocumentFileController::directoryNameHasForbiddenCharacters(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:\"*<>|?\r\n\t");
    if (name.startsWith(QLatin1Char('.'))) return true;
    for (const QChar c : name)
        if (forbidden.contains(c)) return true;
    return false;
}

// The bytes left for the bare name once the dot and the extension are counted: "png" takes 4 off
// the maximum, an empty extension takes nothing.
qsizetype MVDocumentFileController::maximumNameBytes(const QString& extension) {
    return maximumFilenameBytes - (extension.isEmpty() ? 0 : 1 + extension.toUtf8().size());
}

// Keeps the parent folder and replaces the last path component: "/a/old.png" with "new" and "png"
// becomes "/a/new.png". A trailing slash marks a folder. It is chopped first, since QFileInfo
// would otherwise take "/a/dir" as the parent of "/a/dir/", and it is put back at the end so the
// result still reads as a folder.
QUrl MVDocumentFileController::renamedURL(const QUrl& url, const QString& filename, const QString& extension) {
    QString path = url.toLocalFile();
    const bool folder = path.endsWith(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    QString target = QFileInfo(path).path() + QLatin1Char('/') + filename;
    if (!extension.isEmpty()) target += QLatin1Char('.') + extension;
    if (folder) target += QLatin1Char('/');
    return QUrl::fromLocalFile(target);
}

// Returns as soon as the dialog is open; the rename starts from the accepted handler. Cancelling
// runs no completion, whereas an empty URL shows the error and completes immediately.
void MVDocumentFileController::presentRenameController(const QUrl& url, Completion completion) {
    if (url.isEmpty()) {
        const Error error(NSCocoaErrorDomain, NSFileNoSuchFileError,
                          {{Error::LocalizedDescriptionKey, QStringLiteral("The document has no file to rename.")}});
        presentErrorAlertController(url, error);
        if (completion) completion(QUrl(), error);
        return;
    }
    // One rename dialog at a time: an earlier one is closed before the new one takes over dialog_,
    // renameAction_ and limitLabel_.
    if (dialog_) dialog_->close();
    auto* dialog = new QDialog(alertParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Rename document"));
    dialog->setObjectName(QStringLiteral("MVRenameDocumentDialog"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter a new document name:"), dialog));
    auto* field = new QLineEdit(filename(url), dialog);
    field->setObjectName(QStringLiteral("nameField"));
    layout->addWidget(field);
    // The name leaves room for what saves derive from it; the line says how much there is.
    const bool folder = url.toLocalFile().endsWith(QLatin1Char('/'));
    // The extension counted here has to match the one the rename will append: the native one for
    // an open document, none for a folder, the present suffix for other files. Otherwise the
    // dialog could accept a name that renameDocument() or renameFile() then rejects.
    nameLimit_ = maximumNameBytes(isOpenDocument(url) ? MVFileFormat::nativeExtension
                                  : folder            ? QString()
                                                      : QFileInfo(url.toLocalFile()).suffix());
    auto* limit = new QLabel(dialog);
    limit->setObjectName(QStringLiteral("nameLimitLabel"));
    limit->setWordWrap(true);
    layout->addWidget(limit);
    limitLabel_ = limit;
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setDefault(true);
    layout->addWidget(buttons);
    dialog_ = dialog;
    renameAction_ = rename;
    prepareTextField(field);
    // The field got its text in the constructor, before textChanged was connected, so the first
    // check is made by hand. It needs nameLimit_, renameAction_ and limitLabel_, which are
    // therefore set earlier.
    textFieldDidChange(field->text());
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const std::weak_ptr<MVDocumentFileController> weak = weak_from_this();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [weak, dialog, field, url, completion] {
        const QString name = field->text();
        const auto self = weak.lock();
        // The return key reaches here too: an unacceptable name confirms nothing.
        if (!self || name.isEmpty() || directoryNameHasForbiddenCharacters(name) ||
            name.toUtf8().size() > self->nameLimit_)
            return;
        dialog->accept();
        self->rename(url, name, completion);
    });
    dialog->open();
    field->selectAll();
    field->setFocus();
}

// Chooses the path by whether the URL belongs to an open document, and wraps the completion so
// that a failure on either path shows the alert first and then reaches the caller. If the
// controller is gone by then, the alert is left out but the completion still runs.
void MVDocumentFileController::rename(const QUrl& url, const QString& name, Completion completion) {
    const std::weak_ptr<MVDocumentFileController> weak = weak_from_this();
    Completion reporting = [weak, completion](const QUrl& newURL, const Error& error) {
        if (error) {
            if (const auto self = weak.lock()) self->presentErrorAlertController(newURL, error);
        }
        if (completion) completion(newURL, error);
    };
    if (isOpenDocument(url)) renameDocument(documentForURL(url), name, std::move(reporting));
    else renameFile(url, name, std::move(reporting));
}

void MVDocumentFileController::renameDocument(const std::shared_ptr<MVDocument>& document, const QString& name,
                                              Completion completion) {
    if (!document) {
        if (completion)
            completion(QUrl(), Error(NSCocoaErrorDomain, NSFileNoSuchFileError,
                                     {{Error::LocalizedDescriptionKey, QStringLiteral("The document is not open.")}}));
        return;
    }
    // Length is checked again here against the native extension, which the new file gets whatever
    // the old one was.
    if (name.toUtf8().size() > maximumNameBytes(MVFileFormat::nativeExtension)) {
        if (completion) completion(QUrl(), nameTooLongError(name, maximumNameBytes(MVFileFormat::nativeExtension)));
        return;
    }
    const QUrl newURL = renamedURL(document->fileURL(), name, MVFileFormat::nativeExtension);
    if (itemExists(newURL)) {
        if (completion) completion(QUrl(), fileExistsError(newURL));
        return;
    }
    MVAppController* app = MVAppController::sharedInstance();
    const QPointer<MVAppController> appGuard = app;
    // The result is handed to hideProgressAlert() as its callback, so that an error alert follows
    // the progress alert instead of competing with it. Without an app controller it is reported
    // directly.
    auto finish = [appGuard, completion](const QUrl& url, const Error& error) {
        const auto report = [completion, url, error] {
            if (completion) completion(error ? QUrl() : url, error);
        };
        if (appGuard) appGuard->hideProgressAlert(report);
        else report();
    };
    // The lambdas share ownership of the document, which keeps it alive until the move has
    // finished even if it is closed meanwhile. The autosave's result is not consulted: the move
    // goes ahead either way.
    auto work = [document, newURL, finish] {
        autosaveIfNecessaryWithCompletionHandler(*document, [document, newURL, finish](bool) {
            // The move is one of the document's file operations, so no save of
            // it can write to the old place while it moves.
            document->performCoordinatedFileOperation([document, newURL, finish] {
                // The source is read from the document at this point, after the autosave, rather
                // than captured at the start. The document learns its new location only when the
                // move succeeded; after a failure it keeps its old URL.
                const Error error = MVCoordinatedFileManager::moveItemNow(document->fileURL(), newURL);
                if (!error) document->presentedItemDidMoveToURL(newURL);
                finish(newURL, error);
            });
        });
    };
    // Without an app controller there is no progress alert to show, so the work starts directly.
    if (!app) return work();
    app->showProgressAlertWithTitle(QStringLiteral("Renaming to \"%1\"...").arg(filename(newURL)), QString(),
                                    KivProgressAlertKind::Activity, {}, std::move(work));
}

void MVDocumentFileController::renameFile(const QUrl& url, const QString& name, Completion completion) {
    // suffix() is only the part after the last dot, so renaming "a.tar.gz" to "b" gives "b.gz".
    // Folders are given no extension.
    const QString extension = url.toLocalFile().endsWith(QLatin1Char('/'))
                                  ? QString()
                                  : QFileInfo(url.toLocalFile()).suffix();
    if (name.toUtf8().size() > maximumNameBytes(extension)) {
        if (completion) completion(QUrl(), nameTooLongError(name, maximumNameBytes(extension)));
        return;
    }
    const QUrl newURL = renamedURL(url, name, extension);
    if (itemExists(newURL)) {
        if (completion) completion(QUrl(), fileExistsError(newURL));
        return;
    }
    const std::weak_ptr<MVDocumentFileController> weak = weak_from_this();
    MVCoordinatedFileManager::defaultManager()->moveFileAtURL(url, newURL, [weak, newURL, completion](const Error& error) {
        if (!error) {
            if (const auto self = weak.lock()) self->writeMetadataForMovedItem(newURL);
        }
        if (completion) completion(error ? QUrl() : newURL, error);
    });
}

void MVDocumentFileController::writeMetadataForMovedItem(const QUrl&) {}

// Replaces an alert still on screen, and returns without waiting for the user to dismiss the new
// one.
void MVDocumentFileController::presentErrorAlertController(const QUrl&, const Error& error) {
    if (errorAlert_) errorAlert_->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Rename Error"),
                                  localizedFormattedMessage(error), QMessageBox::Ok, alertParent());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    errorAlert_ = alert;
    alert->open();
}

void MVDocumentFileController::prepareTextField(QLineEdit* textField) {
    if (!textField) return;
    textField->setClearButtonEnabled(true);
    const std::weak_ptr<MVDocumentFileController> weak = weak_from_this();
    QObject::connect(textField, &QLineEdit::textChanged, textField, [weak](const QString& text) {
        if (const auto self = weak.lock()) self->textFieldDidChange(text);
    });
}

// Enables the Rename button only for a name that is not empty, has no forbidden characters and
// fits the limit. The label speaks of length alone: with a limit of 250, a name of 252 bytes reads
// "too long by 2 bytes", followed by the rule.
void MVDocumentFileController::textFieldDidChange(const QString& text) {
    const qsizetype bytes = text.toUtf8().size();
    const bool fits = bytes <= nameLimit_;
    if (renameAction_) renameAction_->setEnabled(!text.isEmpty() && !directoryNameHasForbiddenCharacters(text) && fits);
    if (limitLabel_) {
        const QString rule = QStringLiteral("A name can be at most %1 bytes long; accented letters and other scripts "
                                            "take 2 to 4 bytes each.")
                                 .arg(nameLimit_);
        const qsizetype over = bytes - nameLimit_;
        limitLabel_->setText(fits ? rule
                                  : QStringLiteral("This name is too long by %1 %2. %3")
                                        .arg(over)
                                        .arg(over == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"), rule));
    }
}

bool MVDocumentFileController::isOpenDocument(const QUrl& url) const {
    return documentForURL(url) != nullptr;
}

// Null when no open document has this URL, which is what sends rename() down the plain file path.
std::shared_ptr<MVDocument> MVDocumentFileController::documentForURL(const QUrl& url) const {
    const auto controller = MVDocumentController::sharedDocumentController();
    return controller ? controller->documentForURL(url) : nullptr;
}
