/*
 * Runs the ways to add something to the folder a browser level shows: a menu leads to the
 * new-image dialog, to three imports or to the new-folder dialog. A finished import dismisses the
 * browser, a new image is made from the dismissal's completion, and a new folder leaves the
 * browser open and joins its list. Menu actions, import handlers and the file manager's callback
 * hold this object weakly, so it must be owned by a shared_ptr before they are set up. The
 * dialog's widgets are held in guarded pointers, which turn null when the dialog is deleted.
 */
#include "app/browser/MVDirectoryBrowserAdd.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVNewImageController.h"
#include "app/documents/MVDocumentFileController.h"
#include "app/documents/MVDocumentPickerPresenter.h"
#include "app/documents/MVImagePickerPresenter.h"
#include "app/documents/MVPasteboardController.h"
#include "engine/document/KivNewImage.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSStringAdditions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString MVDirectoryBrowserAdd::CreateDirectoryMessage = QStringLiteral("Enter a name for this folder.");
const QString MVDirectoryBrowserAdd::ForbiddenCharacterWarning = QStringLiteral("Character not allowed in filename");
const QString MVDirectoryBrowserAdd::NameTakenWarning = QStringLiteral("Name is already taken");

namespace {

// The standing message is kept and the warning follows after an empty line, so the dialog still
// says what to type.
QString withWarning(const QString& warning) {
    return MVDirectoryBrowserAdd::CreateDirectoryMessage + QStringLiteral("\n\n\u26A0\uFE0F ") + warning;
}

}  // namespace

MVDirectoryBrowserAdd::MVDirectoryBrowserAdd(MVDirectoryBrowserController& browser) : browser_(browser) {}

MVDirectoryBrowserAdd::~MVDirectoryBrowserAdd() = default;

// --- The add menu --------------------------------------------------------------------------------

QMenu* MVDirectoryBrowserAdd::presentAddAlertController(QWidget* sender) {
    // The guarded pointer is null once an earlier menu has been deleted, so this closes just a
    // menu that still exists.
    if (addAlertController_) addAlertController_->close();
    QMenu* menu = browser_.makeActionSheet(QStringLiteral("addAlertController"));
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    // A choice runs once the menu has gone, while the level is still there.
    const auto on = [weak](auto choice) {
        // Locking gives a strong reference for the length of the choice, so this object lives
        // until the choice returns even if its owner lets go of it meanwhile. If it has already
        // gone, the choice does nothing.
        return [weak, choice] {
            if (const auto self = weak.lock()) choice(*self);
        };
    };
    menu->addAction(QStringLiteral("New Empty"), on([](MVDirectoryBrowserAdd& add) { (void)add.presentNewImageController(); }));
    menu->addAction(QStringLiteral("New From Photos"), on([](MVDirectoryBrowserAdd& add) { add.presentPhotoPicker(); }));
    // Tested while the menu is built, so a menu already open does not follow later changes of the
    // clipboard.
    if (pasteboardController()->canCopyFromPasteboard())
        menu->addAction(QStringLiteral("New From Clipboard"),
                        on([](MVDirectoryBrowserAdd& add) { add.copyImageAsDocumentFromPasteboard(); }));
    menu->addAction(QStringLiteral("New From File"),
                    on([](MVDirectoryBrowserAdd& add) { add.presentImportDocumentMenu(); }));
    menu->addAction(QStringLiteral("New Folder"),
                    on([](MVDirectoryBrowserAdd& add) { (void)add.presentCreateDirectoryAlertController(); }));
    addAlertController_ = menu;
    browser_.presentActionSheet(menu, sender);
    return menu;
}

MVNewImageController* MVDirectoryBrowserAdd::presentNewImageController() {
    MVNewImageController* dialog = MVNewImageController::presentInDirectory(browser_.directoryURL(), &browser_);
    // The dialog reports back through featureControllerDidDismiss. A null dialog is passed on to
    // the caller.
    if (dialog) dialog->setDelegate(weak_from_this());
    return dialog;
}

void MVDirectoryBrowserAdd::featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) {
    auto* dialog = dynamic_cast<MVNewImageController*>(&controller);
    // A dialog of another kind, a dismissal for another reason or a missing image leaves the
    // browser as it is.
    if (!dialog || reason != MVFeatureController::DismissedByDone || !dialog->newImage()) return;
    // The dialog goes with the browser: what it would make is taken now, and
    // made once the browser has left the screen.
    dialog->postponeCreatingNewImage();
    const QVariantMap parameters = dialog->newImage()->dictFromProperties();
    const QUrl folder = dialog->targetDirectoryURL();
    // The parameters and the folder are captured by value, so the completion needs neither the
    // dialog nor this object when it runs.
    browser_.dismiss([parameters, folder] { MVNewImageController::createNewImage(parameters, folder); });
}

void MVDirectoryBrowserAdd::importCompleted(bool success) {
    // The new document is already open behind the browser.
    if (success) browser_.dismiss();
}

std::shared_ptr<MVPasteboardController> MVDirectoryBrowserAdd::pasteboardController() {
    if (!pasteboardController_) pasteboardController_ = std::make_shared<MVPasteboardController>();
    return pasteboardController_;
}

void MVDirectoryBrowserAdd::setPasteboardController(std::shared_ptr<MVPasteboardController> controller) {
    // Setting null brings back the default: the next call of pasteboardController makes a new one.
    pasteboardController_ = std::move(controller);
}

MVImagePickerPresenter* MVDirectoryBrowserAdd::imagePickerPresenter() {
    if (!imagePickerPresenter_) imagePickerPresenter_ = std::make_unique<MVImagePickerPresenter>(&browser_);
    return imagePickerPresenter_.get();
}

MVDocumentPickerPresenter* MVDirectoryBrowserAdd::documentPickerPresenter() {
    if (!documentPickerPresenter_) documentPickerPresenter_ = std::make_unique<MVDocumentPickerPresenter>(&browser_);
    return documentPickerPresenter_.get();
}

void MVDirectoryBrowserAdd::presentPhotoPicker() {
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    // The handler is set anew for each presentation, before the picker opens, so a result cannot
    // arrive without it. The error itself is not used here; success alone decides whether the
    // browser leaves.
    imagePickerPresenter()->setCompletionHandler([weak](bool success, const Error&) {
        if (const auto self = weak.lock()) self->importCompleted(success);
    });
    imagePickerPresenter()->presentPhotoPickerInMode(MVImagePickerPresenter::ImportAsDocument);
}

void MVDirectoryBrowserAdd::copyImageAsDocumentFromPasteboard() {
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    // The local shared_ptr keeps the controller alive through the call, even if the handler leads
    // to its being replaced.
    const auto pasteboard = pasteboardController();
    pasteboard->setCompletionHandler([weak](bool success) {
        if (const auto self = weak.lock()) self->importCompleted(success);
    });
    pasteboard->copyImageAsDocumentFromPasteboard();
}

void MVDirectoryBrowserAdd::presentImportDocumentMenu() {
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    documentPickerPresenter()->setCompletionHandler([weak](bool success, const Error&) {
        if (const auto self = weak.lock()) self->importCompleted(success);
    });
    documentPickerPresenter()->presentImportDocumentMenu(MVDocumentPickerPresenter::ImportAsDocument);
}

// --- The new-folder dialog -----------------------------------------------------------------------

QDialog* MVDirectoryBrowserAdd::presentCreateDirectoryAlertController() {
    // At most one new-folder dialog is kept, so the members below refer to the newest one.
    closeCreateDirectoryAlertController();
    auto* dialog = new QDialog(&browser_);
    dialog->setObjectName(QStringLiteral("createDirectoryAlertController"));
    // Closing or rejecting the dialog deletes it together with the label, field and button inside.
    // The methods that use those widgets therefore test their pointers first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("New Folder"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("New Folder"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    messageLabel_ = new QLabel(CreateDirectoryMessage, dialog);
    messageLabel_->setObjectName(QStringLiteral("message"));
    layout->addWidget(messageLabel_);
    textField_ = new QLineEdit(dialog);
    textField_->setObjectName(QStringLiteral("nameField"));
    textField_->setPlaceholderText(QStringLiteral("Folder Name"));
    textField_->setClearButtonEnabled(true);
    layout->addWidget(textField_);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    createDirectoryAction_ = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    // Return is the text field's: it creates only an acceptable name.
    cancel->setAutoDefault(false);
    createDirectoryAction_->setAutoDefault(false);
    // The field starts empty and an empty name is not acceptable. textChanged does not fire until
    // something is typed, so the button has to start disabled by hand.
    createDirectoryAction_->setEnabled(false);
    layout->addWidget(buttons);
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    // The dialog is the context object of these connections, so they end when it is deleted.
    QObject::connect(textField_, &QLineEdit::textChanged, dialog, [weak](const QString& text) {
        if (const auto self = weak.lock()) self->textFieldDidChange(text);
    });
    QObject::connect(textField_, &QLineEdit::returnPressed, dialog, [weak] {
        if (const auto self = weak.lock()) (void)self->textFieldShouldReturn();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(createDirectoryAction_, &QPushButton::clicked, dialog, [weak] {
        const auto self = weak.lock();
        if (!self || !self->textField_) return;
        // The name is read before the dialog closes, because the text field goes with it.
        const QUrl url = self->directoryURLForName(self->textField_->text());
        self->closeCreateDirectoryAlertController();
        self->createSubdirectory(url);
    });
    createDirectoryAlertController_ = dialog;
    // open() returns at once, so the result arrives through the connections above and the caller
    // gets a dialog that is still showing.
    dialog->open();
    textField_->setFocus();
    return dialog;
}

void MVDirectoryBrowserAdd::closeCreateDirectoryAlertController() {
    if (createDirectoryAlertController_) createDirectoryAlertController_->close();
    // With WA_DeleteOnClose the deletion comes later than close(), so the pointer is cleared by
    // hand and the dialog counts as gone right away.
    createDirectoryAlertController_ = nullptr;
}

void MVDirectoryBrowserAdd::textFieldDidChange(const QString& text) {
    QString message = CreateDirectoryMessage;
    bool acceptable = false;
    // An empty field keeps the plain message: Create is disabled, but there is no mistake to warn
    // of. Otherwise the first failed test decides the warning, characters before availability.
    // With "trips" listed, typing "Trips" passes the character test if it holds nothing forbidden
    // and ends at the name-taken warning.
    if (isEmptyString(text)) {
    } else if (MVDocumentFileController::directoryNameHasForbiddenCharacters(text)) {
        message = withWarning(ForbiddenCharacterWarning);
    } else if (directoryNameIsAvailable(directoryURLForName(text))) {
        acceptable = true;
    } else {
        message = withWarning(NameTakenWarning);
    }
    // The widgets are missing when no dialog has been made or the last one is deleted; the name is
    // then judged without showing the outcome.
    if (messageLabel_) messageLabel_->setText(message);
    if (createDirectoryAction_) createDirectoryAction_->setEnabled(acceptable);
}

bool MVDirectoryBrowserAdd::textFieldShouldReturn() {
    if (!textField_) return false;
    const QString name = textField_->text();
    // The name is judged again here, since Return reaches this method whether or not Create is
    // enabled. On false the dialog stays open with its text.
    if (!isAcceptableDirectoryName(name)) return false;
    const QUrl url = directoryURLForName(name);
    closeCreateDirectoryAlertController();
    createSubdirectory(url);
    return true;
}

QUrl MVDirectoryBrowserAdd::directoryURLForName(const QString& name) const {
    // The slash at the end marks the URL as a folder's: "Trips" in /docs gives /docs/Trips/.
    return QUrl::fromLocalFile(QDir(MVDirectoryBrowserContents::filePath(browser_.directoryURL())).filePath(name) +
                               QLatin1Char('/'));
}

bool MVDirectoryBrowserAdd::isAcceptableDirectoryName(const QString& name) const {
    // Evaluated left to right, so the disk and the list are consulted just for a name that passed
    // the two cheaper tests.
    return !isEmptyString(name) && !MVDocumentFileController::directoryNameHasForbiddenCharacters(name) &&
           directoryNameIsAvailable(directoryURLForName(name));
}

bool MVDirectoryBrowserAdd::directoryNameIsAvailable(const QUrl& url) const {
    const QString path = MVDirectoryBrowserContents::filePath(url);
    const QFileInfo item(path);
    // exists() follows a symbolic link and is false when the link's target is missing. isSymLink()
    // catches that case, where the name is taken all the same.
    return !item.exists() && !item.isSymLink() && !caseInsensitiveFileExistsAtPath(path);
}

bool MVDirectoryBrowserAdd::caseInsensitiveFileExistsAtPath(const QString& path) const {
    // The path must come without a slash at the end, since fileName() would be empty otherwise.
    const QString name = QFileInfo(path).fileName();
    // Searches the level's list, not the disk, so names differing in case alone clash even on a
    // file system that would accept both.
    for (const QUrl& url : browser_.contents()->directoryContentsURLs())
        if (QFileInfo(MVDirectoryBrowserContents::filePath(url)).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void MVDirectoryBrowserAdd::createSubdirectory(const QUrl& url) {
    const std::weak_ptr<MVDirectoryBrowserAdd> weak = weak_from_this();
    // If the level has gone by the time the result arrives, there is no list to update and no
    // place for an alert, so the result is dropped. The folder on disk is not affected.
    MVCoordinatedFileManager::defaultManager()->createDirectoryAtURL(url, [weak, url](const Error& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
            (void)self->browser_.presentDirectoryErrorAlertController(QStringLiteral("File Error"), error);
            return;
        }
        // Handing over the current list plus the new URL makes the folder appear without reading
        // the directory again here. On an error this is not reached and the list stays as it was.
        self->browser_.setProcessedDirectoryContents(self->browser_.contents()->directoryContentsURLs() << url);
    });
}
