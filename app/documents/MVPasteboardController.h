#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Moves pictures between the desktop clipboard (the general pasteboard the
// application installs) and documents: a new document or a new layer of the
// active document from the clipboard's image, the flattened picture of a
// document onto the clipboard as PNG, and the clipboard's plain text.
//
// The completion handler is one-shot: set before an operation, it is called
// once with the operation's real outcome (whether a document was made, a
// layer added, the picture copied) and then cleared. Without one, failures
// are shown in an alert; with one, no alert is shown. An operation whose
// controller goes before it ends shows nothing and reports nothing. Main thread only.
class MVPasteboardController {
public:
    using Completion = std::function<void(bool success)>;

    // Whether the clipboard holds an image.
    bool canCopyFromPasteboard() const;
    bool canCopyImageFromPasteboard() const { return true; }
    bool canCopyToPasteboard() const { return true; }
    bool canCopyStringFromPasteboard() const;
    QString copyStringFromPasteboard() const;

    // A new document "Untitled" of the clipboard's image, fitted to the
    // device's limits (107 notice when it was scaled down).
    void copyImageAsDocumentFromPasteboard();
    // A new layer "Import Photo" of the clipboard's image, centred on the
    // visible canvas; an image over the pixel limit is refused with 106.
    void copyImageAsLayerFromPasteboard();
    // Replaces the clipboard's contents with one item: the image as PNG.
    void copyImageToPasteboard(const QImage& image);

    // "Import Error" for a failed import, "Image rescaled" for the notice,
    // else the deepest error's own description and message.
    static void showWarningAlertWithError(const Error& error);
    // "Import Error" naming what was being imported.
    static void showAlertWithErrorDuringDocumentImport(const Error& error, const QString& name);
    // The title and message showWarningAlertWithError shows.
    static std::pair<QString, QString> warningAlertTexts(const Error& error);

    const Completion& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(Completion completion) { completionHandler_ = std::move(completion); }

private:
    // Calls the completion handler, when set, and clears it; whether one was set.
    bool report(bool success);

    Completion completionHandler_;
    // Held only here: the follow-ups of an alert see whether the controller still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
