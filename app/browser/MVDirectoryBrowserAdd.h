#pragma once

#include "app/panels/features/MVFeatureControllerDelegate.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include <memory>

class MVDirectoryBrowserController;
class MVDocumentPickerPresenter;
class MVImagePickerPresenter;
class MVNewImageController;
class MVPasteboardController;
class QWidget;

// The browser's add button: a menu that makes a new document in the folder the
// level shows (empty, from a picture, from the clipboard's image or from a
// file) or a new folder there. Once an imported document is open the browser
// leaves the screen; an empty document is made only after the browser has
// gone. The new-folder dialog tests the name on every keystroke and says why
// it cannot be used. Owned by its browser level; main thread.
class MVDirectoryBrowserAdd : public MVFeatureControllerDelegate,
                              public std::enable_shared_from_this<MVDirectoryBrowserAdd> {
public:
    static const QString CreateDirectoryMessage;     // "Enter a name for this folder."
    static const QString ForbiddenCharacterWarning;  // "Character not allowed in filename"
    static const QString NameTakenWarning;           // "Name is already taken"

    explicit MVDirectoryBrowserAdd(MVDirectoryBrowserController& browser);
    ~MVDirectoryBrowserAdd() override;
    MVDirectoryBrowserAdd(const MVDirectoryBrowserAdd&) = delete;
    MVDirectoryBrowserAdd& operator=(const MVDirectoryBrowserAdd&) = delete;

    // "New Empty", "New From Photos", "New From Clipboard" (while the clipboard
    // holds an image), "New From File", "New Folder" and "Cancel", under `sender`.
    QMenu* presentAddAlertController(QWidget* sender);
    QMenu* addAlertController() const { return addAlertController_; }

    // The new-image dialog for the level's folder, over the browser.
    MVNewImageController* presentNewImageController();
    // "Create" in the new-image dialog: the browser leaves, then the document is made.
    void featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) override;
    void presentPhotoPicker();
    void copyImageAsDocumentFromPasteboard();
    void presentImportDocumentMenu();
    // The services behind the imports; made on first use, replaceable for tests.
    std::shared_ptr<MVPasteboardController> pasteboardController();
    void setPasteboardController(std::shared_ptr<MVPasteboardController> controller);
    MVImagePickerPresenter* imagePickerPresenter();
    MVDocumentPickerPresenter* documentPickerPresenter();

    // "New Folder": "Cancel", and "Create", enabled only for an acceptable name.
    QDialog* presentCreateDirectoryAlertController();
    QDialog* createDirectoryAlertController() const { return createDirectoryAlertController_; }
    QPushButton* createDirectoryAction() const { return createDirectoryAction_; }
    QLineEdit* createDirectoryTextField() const { return textField_; }
    QLabel* createDirectoryMessageLabel() const { return messageLabel_; }
    // The dialog's message and "Create" for the name typed.
    void textFieldDidChange(const QString& text);
    // Return: with an acceptable name the dialog closes and the folder is made; whether it was.
    bool textFieldShouldReturn();
    // The folder `name` would be in the level's folder.
    QUrl directoryURLForName(const QString& name) const;
    // Not empty, no forbidden character, not taken.
    bool isAcceptableDirectoryName(const QString& name) const;
    // Nothing of that name on disk, nor a listed item whose name differs only in case.
    bool directoryNameIsAvailable(const QUrl& url) const;
    bool caseInsensitiveFileExistsAtPath(const QString& path) const;
    // Makes the folder; the list shows it, or an alert says why it could not be made.
    void createSubdirectory(const QUrl& url);

private:
    void importCompleted(bool success);
    void closeCreateDirectoryAlertController();

    MVDirectoryBrowserController& browser_;
    QPointer<QMenu> addAlertController_;
    QPointer<QDialog> createDirectoryAlertController_;
    QPointer<QPushButton> createDirectoryAction_;
    QPointer<QLineEdit> textField_;
    QPointer<QLabel> messageLabel_;
    std::shared_ptr<MVPasteboardController> pasteboardController_;
    std::unique_ptr<MVImagePickerPresenter> imagePickerPresenter_;
    std::unique_ptr<MVDocumentPickerPresenter> documentPickerPresenter_;
};
