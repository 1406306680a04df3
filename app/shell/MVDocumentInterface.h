#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class KivImage3;
class UndoManager;

// What the application shell asks of an open document. The document object
// derives from it and fills it in; the shell knows no more of documents.
//
// The document notifications the shell observes carry the document as their
// sender, posted as an `MVDocumentInterface*`:
//   "MVDocumentWillResignActiveNotification", "MVDocumentDidBecomeActiveNotification",
//   "MVDocumentDidLoadKivImageNotification".
class MVDocumentInterface {
public:
    static const QString WillResignActiveNotification;  // "MVDocumentWillResignActiveNotification"
    static const QString DidBecomeActiveNotification;   // "MVDocumentDidBecomeActiveNotification"
    static const QString DidLoadKivImageNotification;   // "MVDocumentDidLoadKivImageNotification"

    virtual ~MVDocumentInterface() = default;

    virtual QUrl fileURL() const = 0;
    virtual bool hasUnsavedChanges() const = 0;
    // Saves over its own file; the completion gets whether that succeeded.
    virtual void saveForOverwriting(std::function<void(bool success)> completion) = 0;

    // Whether it has an image loaded (the active image, when it is active).
    virtual bool hasImage() const = 0;
    // The undo manager undo and redo act on: the image's own, or the active
    // tool's temporary one while a tool keeps a history of its own.
    virtual std::shared_ptr<UndoManager> undoManager() const = 0;
    virtual bool isUsingTempUndoManager() const = 0;
    virtual std::shared_ptr<UndoManager> imageUndoManager() const = 0;
    // The active tool's temporary undo manager; null when it keeps none.
    virtual std::shared_ptr<UndoManager> toolUndoManager() const = 0;
    // No blocking screen, gesture or effect in progress.
    virtual bool canShowMenu() const = 0;
    // Around an undo or redo on the image's undo manager: remember the step's
    // details before it, apply them to the image after it.
    virtual void startUndo() = 0;
    virtual void startRedo() = 0;
    virtual void finishToUndoOrRedo() = 0;

    // Takes its canvas off the screen: the canvas controller is removed from
    // the main view, stopped (display loop and timers) and dropped, and the
    // canvas is detached from its view.
    virtual void removeCanvasController() = 0;
    // Its canvas prepares to be shown again after the program was in the background.
    virtual void prepareForeground() = 0;

    // What the preferences push into an open document; nothing by default.
    // The engine image, whose layer thumbnails are drawn again when their shape changes.
    virtual std::shared_ptr<KivImage3> kivImage() const { return nullptr; }
    // The autosave period changed: a pending autosave is armed again with the new one.
    virtual void updatePeriodicAutosavingProperties() {}
    // Time-lapse recording was switched on: the first frame is recorded when it can be.
    virtual void createFirstMovieFrameIfPossible() {}
};
