#pragma once

#include "app/shell/MVDocumentControllerInterface.h"
#include "platform/Error.h"

#include <QImage>
#include <QUrl>
#include <QVariantMap>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class KivCanvas;
class KivImage3;
class KivImageDocument;
class MVDocument;
class MVDocumentImage;
class MVDocumentLayerPasteboard;
class NotificationCenter;
class UndoManager;

// The one registry of open documents and the owner of the active document:
// the one whose image is edited, shown and addressed by every tool, panel and
// engine operation. It creates documents (untitled from a preset, from a
// picture, from an engine image), opens files, switches the active document,
// unregisters closed documents, closes several one after the other and saves
// at interactions. It never draws or shows anything: callers show a document
// once it reported success, and failures go back through the completions.
//
// It installs the engine's active-document source, so every area of the
// engine reaches the active document's image through it. Main thread only;
// every completion runs on the main thread.
class MVDocumentController : public MVDocumentControllerInterface {
public:
    using Completion = std::function<void(bool success)>;
    using MVDocumentCompletion = std::function<void(std::shared_ptr<MVDocument> document)>;
    using OpenCompletion = std::function<void(std::shared_ptr<MVDocument> document, const Error& error)>;
    using CloseCompletion = std::function<void(bool success, bool finished)>;

    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
    // The key of a new-document preset naming the new file.
    static const QString PresetNameKey;  // "MVDocumentPresetName"
    static const QString UntitledName;   // "Untitled"

    // The controller of the process, made on first use.
    static std::shared_ptr<MVDocumentController> sharedDocumentController();
    // Drops the shared controller and the active-document source; for tests.
    static void resetSharedDocumentController();

    MVDocumentController();
    ~MVDocumentController() override;
    MVDocumentController(const MVDocumentController&) = delete;
    MVDocumentController& operator=(const MVDocumentController&) = delete;

    // --- Registry ---------------------------------------------------------------------------
    // The registered documents in the order of registration.
    const std::vector<std::shared_ptr<MVDocument>>& mvDocuments() const { return documents_; }
    std::vector<std::shared_ptr<MVDocumentInterface>> documents() const override;
    std::vector<QUrl> documentURLs() const;
    std::shared_ptr<MVDocument> activeMVDocument() const { return activeDocument_.lock(); }
    std::shared_ptr<MVDocumentInterface> activeDocument() const override;
    std::shared_ptr<MVDocumentImage> activeImage() const;
    std::shared_ptr<KivImage3> activeKivImage() const;
    std::shared_ptr<KivCanvas> activeCanvas() const;
    std::shared_ptr<NotificationCenter> activeCenter() const;
    std::size_t activeDocumentIndex() const;
    static QString defaultType();
    std::shared_ptr<MVDocument> nextDocument() const;
    std::shared_ptr<MVDocument> previousDocument() const;
    const std::deque<std::shared_ptr<MVDocument>>& documentsToProcess() const { return documentsToProcess_; }

    // Null for a URL that is not a file URL.
    std::shared_ptr<MVDocument> documentForURL(const QUrl& url) const;
    std::shared_ptr<MVDocument> documentForRuntimeIdentifier(const QString& identifier) const;
    bool isDocumentOpenWithRuntimeIdentifier(const QString& identifier) const;
    // The layers copied between documents; made on first use.
    std::shared_ptr<MVDocumentLayerPasteboard> layerPasteboard();
    std::shared_ptr<MVDocument> documentForKivImage(const std::shared_ptr<KivImage3>& image) const;
    std::shared_ptr<MVDocument> documentForUndoManager(const std::shared_ptr<UndoManager>& undoManager) const;

    // --- Activation ------------------------------------------------------------------------
    // Announces the change ("MVDocumentWillResignActiveNotification" for the
    // old one, "MVDocumentDidBecomeActiveNotification" for the new one) and
    // stores the new one's bookmark; nothing when it is already active.
    void setActiveDocument(const std::shared_ptr<MVDocument>& document);
    // The document made active; null (and nothing changes) out of range.
    std::shared_ptr<MVDocument> selectDocumentAtIndex(std::size_t index);
    std::shared_ptr<MVDocument> selectDocument(const std::shared_ptr<MVDocument>& document);

    // --- Creation: the completion gets the new document, registered and active, or null -------
    void openUntitledDocument(const QVariantMap& preset, DocumentCompletion completion) override;
    void openUntitledDocument(const QVariantMap& preset, MVDocumentCompletion completionHandler);
    void openUntitledDocument(const QVariantMap& preset, const QUrl& inDirectory,
                              MVDocumentCompletion completionHandler);
    // A document of one layer holding the picture, named after `named` (untitled
    // when empty), with the picture's properties as its metadata.
    void openDocumentWithImage(const QImage& image, const QString& named, const QVariantMap& properties,
                               MVDocumentCompletion completionHandler);
    void openDocumentWithKivImage(const std::shared_ptr<KivImage3>& image, const QUrl& inDirectory,
                                  const QString& named, MVDocumentCompletion completionHandler);
    // Menu command: a new document of the active image's size, resolution and
    // the new-image background, shown once made.
    void openAndShowDocumentInCurrentSizeInDirectory(const QUrl& directory);
    // Saves a new document for the first time; registers and activates it on success.
    void finishCreatingDocument(const std::shared_ptr<MVDocument>& document, MVDocumentCompletion completionHandler);

    // --- Opening ------------------------------------------------------------------------------
    // An open document is only made active again; otherwise the file is read.
    void openDocumentAtURL(const QUrl& url, OpenCompletion completionHandler);

    // --- Removal (the document calls it once it closed) ---------------------------------------
    void removeDocument(const std::shared_ptr<MVDocument>& document);
    void removeDocument(const MVDocument* document);
    void removeDocumentAtIndex(std::size_t index);

    // --- Saving -------------------------------------------------------------------------------
    void autosaveActiveDocumentIfNecessary(Completion completion);
    void autosaveActiveDocument(Completion completion);
    void autosaveAllDocuments(std::function<void()> completion) override;
    void autosaveAllDocuments(Completion completion);
    void autosaveDocuments(const std::vector<std::shared_ptr<MVDocument>>& documents, Completion completionHandler);
    void autosaveDocument(const std::shared_ptr<MVDocument>& document, Completion completionHandler);

    // --- Closing --------------------------------------------------------------------------------
    // Close the documents one after another; the completion runs once, when the
    // sequence has ended: with the last close's success, or with false when a
    // document refused to close (it stays open).
    void closeAllDocuments(Completion completion);
    void closeOthers(Completion completion);
    void closeDocument(const std::shared_ptr<MVDocument>& document, bool exceptActive, CloseCompletion completion);
    void closeNextDocumentExceptActive(bool exceptActive, CloseCompletion completion);
    // The documents that refused to close in the last closing sequence.
    const std::vector<std::shared_ptr<MVDocument>>& documentsRefusingToClose() const { return refusedToClose_; }

    // --- Zipped copy ------------------------------------------------------------------------------
    // The document file at `url` as a zipped file at `saveTo`; an open
    // document is autosaved first, and when that fails, the copy is written
    // from what it holds in memory instead of the older file.
    void zipDocument(const QUrl& url, const QUrl& saveTo, Completion completion);

    // --- Unique file URLs -----------------------------------------------------------------------
    QUrl uniqueUntitledDocumentURL() const;
    QUrl uniqueUntitledDocumentURLForDirectory(const QUrl& directory) const;
    QUrl uniqueDocumentURL(const QString& name) const;
    QUrl uniqueDocumentURL(const QString& name, const QUrl& inDirectory) const;

    void saveLastActiveDocumentBookmark(const std::shared_ptr<MVDocument>& document);

    // --- Conflicts ------------------------------------------------------------------------------
    // Shows the resolver for a document file; its completion says whether the
    // conflict was resolved (false: cancelled, or the URL is no file URL).
    using ConflictResolutionPresenter =
        std::function<void(const QUrl& url, std::function<void(bool resolved)> completion)>;
    void setConflictResolutionPresenter(ConflictResolutionPresenter presenter) {
        conflictResolutionPresenter_ = std::move(presenter);
    }
    const ConflictResolutionPresenter& conflictResolutionPresenter() const { return conflictResolutionPresenter_; }
    // A document in the conflict state (and not closed) gets the resolver for
    // its file: resolved, the document leaves the state; cancelled, it is
    // closed and the document then active is shown. Without a presenter the
    // document stays in the state and its file keeps every version.
    void handleDocumentStateChange(const std::shared_ptr<MVDocument>& document);

private:
    void closeSequence(const std::vector<std::shared_ptr<MVDocument>>& documents, bool exceptActive,
                       Completion completion);
    void autosaveNextDocument(Completion completionHandler);
    void openUntitledDocumentAtURL(const QVariantMap& preset, const QUrl& fileURL,
                                   MVDocumentCompletion completionHandler);
    std::shared_ptr<KivImageDocument> engineDocument() const;

    std::vector<std::shared_ptr<MVDocument>> documents_;
    std::weak_ptr<MVDocument> activeDocument_;
    std::deque<std::shared_ptr<MVDocument>> documentsToProcess_;
    std::deque<std::shared_ptr<MVDocument>> documentsToClose_;
    std::vector<std::shared_ptr<MVDocument>> refusedToClose_;
    bool documentBeingClosed_ = false;
    // The engine's face of the active image, made again when the image changes.
    mutable std::shared_ptr<KivImageDocument> engineDocument_;
    std::shared_ptr<MVDocumentLayerPasteboard> layerPasteboard_;
    ConflictResolutionPresenter conflictResolutionPresenter_;
};
