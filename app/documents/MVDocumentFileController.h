#pragma once

#include "platform/Error.h"

#include <QDialog>
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class MVDocument;
class QLineEdit;
class QWidget;

// Renames document files: asks for a new name in a window-modal dialog,
// checks it, and moves the file without ever replacing an item. An open
// document is autosaved first, keeps the document extension and follows its
// file; a file that is not open keeps its own extension. Main thread only.
class MVDocumentFileController : public std::enable_shared_from_this<MVDocumentFileController> {
public:
    // The new URL, or an empty URL and the error; the error is invalid on success.
    using Completion = std::function<void(const QUrl& url, const Error& error)>;

    // The dialogs are shown over `presenting`'s window.
    static std::shared_ptr<MVDocumentFileController> initWithPresentingViewController(QWidget* presenting);
    ~MVDocumentFileController();
    MVDocumentFileController(const MVDocumentFileController&) = delete;
    MVDocumentFileController& operator=(const MVDocumentFileController&) = delete;

    QWidget* presentingViewController() const { return presenting_; }
    // The dialog on screen and its "Rename" button, or null.
    QDialog* renameController() const { return dialog_; }
    QPushButton* renameAction() const { return renameAction_; }
    // The dialog's line that states the longest name the item may have.
    QLabel* nameLimitLabel() const { return limitLabel_; }
    // The "Rename Error" alert on screen, or null.
    QMessageBox* errorAlert() const { return errorAlert_; }

    // "Rename document": the field holds the file's name without extension;
    // "Rename" renames the open document of that URL, or else the file. An
    // empty URL reports the no-such-file error.
    void presentRenameController(const QUrl& url, Completion completion = {});
    void renameDocument(const std::shared_ptr<MVDocument>& document, const QString& filename, Completion completion);
    void renameFile(const QUrl& url, const QString& filename, Completion completion);

    // A name that begins with "." or holds / \ : " * < > | ? or a carriage
    // return, line feed or tab.
    static bool directoryNameHasForbiddenCharacters(const QString& name);
    // The most bytes (UTF-8) a new name may take for an item of that
    // extension (none for a folder): room is left for the hidden names
    // derived from it (foundation/NSStringUnique.h).
    static qsizetype maximumNameBytes(const QString& extension);
    // Hidden extensions have no meaning on this desktop: nothing to write.
    void writeMetadataForMovedItem(const QUrl& url);
    void presentErrorAlertController(const QUrl& url, const Error& error);

    // Sets up the name field: clear button, "Rename" following its text.
    void prepareTextField(QLineEdit* textField);
    void textFieldDidChange(const QString& text);

    bool isOpenDocument(const QUrl& url) const;
    std::shared_ptr<MVDocument> documentForURL(const QUrl& url) const;

    // The URL a rename of `url` to `filename` gives: in the same folder, with
    // `extension` when it is not empty.
    static QUrl renamedURL(const QUrl& url, const QString& filename, const QString& extension);

private:
    explicit MVDocumentFileController(QWidget* presenting);
    QWidget* alertParent() const;
    void rename(const QUrl& url, const QString& filename, Completion completion);

    QPointer<QWidget> presenting_;
    QPointer<QDialog> dialog_;
    QPointer<QPushButton> renameAction_;
    QPointer<QLabel> limitLabel_;
    qsizetype nameLimit_ = 0;
    QPointer<QMessageBox> errorAlert_;
};
