#pragma once

#include "platform/Error.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class MVImagePickerPresenter;
class MVPasteboardController;
class QFileDialog;
class QMenu;
class QWidget;

// Imports a file the user picks in a window-modal file dialog: as a new
// document (import mode 0: documents of the program's kind, zipped ones, PSD
// files and images, imported through the document importer) or as a new layer
// of the active document (import mode 1: images only). Any other mode imports
// nothing. Each finished operation is reported once to the completion handler,
// which is then cleared. Main thread only.
class MVDocumentPickerPresenter : public QObject {
public:
    using Completion = std::function<void(bool success, const Error& error)>;

    static constexpr unsigned ImportAsDocument = 0;
    static constexpr unsigned ImportAsLayer = 1;

    explicit MVDocumentPickerPresenter(QWidget* presentingWindow, QObject* parent = nullptr);
    ~MVDocumentPickerPresenter() override;

    // The import entry. With no other options to offer the file dialog comes up
    // directly; otherwise a menu offers "Photos" (with a pictures-folder
    // presenter), "Clipboard" (while the clipboard holds an image) and "Files...".
    void presentImportDocumentMenu(unsigned importMode);
    // The services behind "Photos" and "Clipboard"; none by default.
    void setImagePickerPresenter(std::shared_ptr<MVImagePickerPresenter> presenter) {
        imagePickerPresenter_ = std::move(presenter);
    }
    void setPasteboardController(std::shared_ptr<MVPasteboardController> controller) {
        pasteboardController_ = std::move(controller);
    }
    bool documentMenuHasAdditionalOptions() const;
    // The import menu shown, or null.
    QMenu* documentMenu() const;
    void presentImportDocumentPicker(unsigned importMode);

    void setCompletionHandler(Completion completion) { completionHandler_ = std::move(completion); }
    unsigned importMode() const { return importMode_; }
    // The dialog shown, or null.
    QFileDialog* documentPicker() const;

    // The dialog's name filters for the mode; empty for a mode that imports nothing.
    static QStringList nameFiltersForImportMode(unsigned importMode);

    void documentPickerDidPickDocumentAtURL(const QUrl& url);
    void documentPickerWasCancelled();
    // The alert of a finished import; true when the error only says that the
    // picture was scaled down, or that layers of a PSD file may look different
    // or were damaged, and the document is to be shown.
    bool showAlertWithError(const Error& error, const QString& fileName);

private:
    void importAsDocument(const QUrl& url);
    void importAsLayer(const QUrl& url);
    void report(bool success, const Error& error);

    QPointer<QWidget> presentingWindow_;
    QPointer<QFileDialog> picker_;
    QPointer<QMenu> menu_;
    std::shared_ptr<MVImagePickerPresenter> imagePickerPresenter_;
    std::shared_ptr<MVPasteboardController> pasteboardController_;
    unsigned importMode_ = ImportAsDocument;
    Completion completionHandler_;
};
