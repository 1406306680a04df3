#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

// The road between the user's pictures folder (the photo library: the XDG
// Pictures folder) and documents. A picture picked in a window-modal file
// dialog of that folder becomes a new document "Photo" (import mode 0; a PSD
// file goes to the document importer's PSD road) or a new layer "Import
// Photo" of the active document (import mode 1, within the same pixel limit
// as pasting). The other way, a flattened picture is saved into the folder as
// PNG or JPEG under a name that takes nothing's place. Each operation reports
// once to the completion handler, which is then cleared. Main thread only.
class MVImagePickerPresenter : public QObject {
public:
    using Completion = std::function<void(bool success, const Error& error)>;

    static constexpr unsigned ImportAsDocument = 0;
    static constexpr unsigned ImportAsLayer = 1;
    // Export modes: JPEG as "To Photos (JPEG)", PNG as "To Photos (PNG)".
    static constexpr unsigned ExportJPEG = 0;
    static constexpr unsigned ExportPNG = 1;

    explicit MVImagePickerPresenter(QWidget* presentingWindow, QObject* parent = nullptr);
    ~MVImagePickerPresenter() override;

    // XDG_PICTURES_DIR when set, else the desktop's pictures folder; empty when neither is known.
    static QString photoLibraryDirectory();
    // Images and PSD files.
    static QStringList nameFilters();

    // Shows the dialog (access to the folder is always granted). A dialog
    // still on screen is brought forward unchanged, its mode included.
    void presentPhotoPickerInMode(unsigned importMode);
    // Saves the picture into the pictures folder.
    void presentExportPhotoPicker(const QImage& image, unsigned exportMode = ExportJPEG);

    QFileDialog* imagePickerController() const;
    unsigned importMode() const { return importMode_; }
    void setCompletionHandler(Completion completion) { completionHandler_ = std::move(completion); }

    void imagePickerDidPickImageAtURL(const QUrl& url);
    void imagePickerDidCancel();

    // The file written by the last export; empty before one succeeded.
    const QUrl& lastSavedURL() const { return lastSavedURL_; }

private:
    void importPhotoAsDocument(const QUrl& url);
    void importPSDFileAsDocument(const QUrl& url);
    void importPhotoAsLayer(const QUrl& url);
    void saveToPhotoLibrary(const QImage& image, unsigned exportMode);
    void report(bool success, const Error& error);

    QPointer<QWidget> presentingWindow_;
    QPointer<QFileDialog> picker_;
    unsigned importMode_ = ImportAsDocument;
    Completion completionHandler_;
    QUrl lastSavedURL_;
};
