/*
 * Checks the document controller's list of open documents and its one active document while
 * documents are created, opened, selected, removed and closed. Each change of the active document
 * has to reach the notifications, the bookmark kept in the settings and the engine's own active
 * document, so tests compare several of these after one call. Creating, opening, saving and
 * closing finish through completions on MainQueue, which is drained before their results are read.
 */
#include "DocumentControllerFixtures.h"

#include "app/documents/MVDocumentAutosaver.h"
#include "engine/tools/KivImageDocument.h"
#include "foundation/NSURLBookmark.h"

#include <QFile>

using documentfixtures::ControllerTest;

namespace {

// The extension is part of the result, as in "Untitled 2.morvessan".
QString baseName(const std::shared_ptr<MVDocument>& document) {
    return QFileInfo(document->fileURL().toLocalFile()).fileName();
}

}  // namespace

TEST_F(ControllerTest, NewDocumentsAreNamedUntitledThenUntitled2AndTheNewestIsActive) {
    const auto first = newDocument();
    const auto second = newDocument();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(baseName(first), "Untitled.morvessan");
    EXPECT_EQ(baseName(second), "Untitled 2.morvessan");
    EXPECT_EQ(QFileInfo(first->fileURL().toLocalFile()).path(), documentsPath());
    // A document is a folder on disk, and it already exists when creation has completed.
    EXPECT_TRUE(QFileInfo(second->fileURL().toLocalFile()).isDir());
    // The list keeps the order of creation, which the index-based calls in these tests rely on.
    EXPECT_EQ(controller_->mvDocuments(), (std::vector<std::shared_ptr<MVDocument>>{first, second}));
    EXPECT_EQ(controller_->activeMVDocument(), second);
    EXPECT_EQ(controller_->activeCenter(), second->notificationCenter());
    // The setting holds a bookmark string, not a path, so it is resolved before it is compared.
    EXPECT_EQ(MVURLFromBookmarkString(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).toString()),
              second->fileURL());

    // The engine sees the same active image, and follows a switch.
    const auto engine = std::dynamic_pointer_cast<KivImageDocument>(KivActiveDocument::active());
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->image(), second->image()->kivImage());
    EXPECT_EQ(controller_->selectDocumentAtIndex(0), first);
    const auto switched = std::dynamic_pointer_cast<KivImageDocument>(KivActiveDocument::active());
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->image(), first->image()->kivImage());
}

TEST_F(ControllerTest, TheNewImageTakesThePresetSizeAndResolution) {
    // Unusable or fractional presets are adjusted: a width of 0 becomes 100, and a height of 300.9
    // is cut to 300, not rounded to 301.
    const auto document = newDocument({{"MVDocumentPresetWidth", 0},
                                       {"MVDocumentPresetHeight", 300.9},
                                       {"MVDocumentPresetResolution", 144}});
    ASSERT_TRUE(document);
    const auto image = document->image()->kivImage();
    EXPECT_EQ(image->size().width, 100);
    EXPECT_EQ(image->size().height, 300);
    EXPECT_EQ(image->properties()->integerForKey("resolution"), 144);
    // Setting up size and resolution must not leave an undo step, or the first undo would take the
    // new image apart.
    EXPECT_FALSE(image->undoManager()->canUndo());
}

TEST_F(ControllerTest, ACreationThatCannotSaveRegistersNothing) {
    const auto first = newDocument();
    // Set after the first document is made, so that one is saved normally and the failure hits the
    // second.
    documentfixtures::newImagesFailWrites = true;
    // The optional tells a completion that was not called from one that was called with a null
    // document.
    std::optional<std::shared_ptr<MVDocument>> made;
    controller_->openUntitledDocument(QVariantMap{}, MVDocumentController::MVDocumentCompletion(
                                                         [&](std::shared_ptr<MVDocument> d) { made = d; }));
    MainQueue::shared().drain();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, nullptr);
    EXPECT_EQ(controller_->mvDocuments().size(), 1u);
    EXPECT_EQ(controller_->activeMVDocument(), first);
    // The failed document would have had this name; no partial package may stay behind under it.
    EXPECT_FALSE(QFileInfo::exists(documentsPath() + "/Untitled 2.morvessan"));
}

TEST_F(ControllerTest, ActivationAnnouncesOnlyRealChanges) {
    const auto a = newDocument();
    const auto b = newDocument();
    // Recording starts after both documents exist, so the activations caused by creating them are
    // not in the list.
    recordActivations();
    // b was created last and is already active, so selecting it again must announce nothing.
    controller_->setActiveDocument(b);
    EXPECT_TRUE(activations_.empty());
    controller_->setActiveDocument(a);
    // The order counts: the old document resigns before the new one becomes active.
    EXPECT_EQ(activations_, (std::vector<QString>{"resign Untitled 2", "become Untitled"}));
    stopRecording();
    // With two documents index 7 is out of range, which gives null and leaves the active document
    // alone.
    EXPECT_EQ(controller_->selectDocumentAtIndex(7), nullptr);
    EXPECT_EQ(controller_->activeMVDocument(), a);
}

TEST_F(ControllerTest, ClearingWhenNothingIsActiveRemovesTheBookmarkSilently) {
    // A bookmark can be left in the settings while no document is active. Clearing must still
    // remove it, although there is no change to announce.
    MVSettings::setObject(QStringLiteral("stale"), MVSettingLastActiveDocumentKey);
    recordActivations();
    controller_->setActiveDocument(nullptr);
    stopRecording();
    EXPECT_TRUE(activations_.empty());
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());
}

TEST_F(ControllerTest, RemovingADocumentActivatesItsPredecessor) {
    struct Case {
        int active;
        int removed;
        // An index into the four documents as created, not into the controller's shorter list
        // after the removal.
        int expectedActive;
        std::vector<QString> expectedNotifications;
    };
    // With A to D open, removing the active C at index 2 activates B at index 1. A has no
    // predecessor, so B takes over, which is index 0 of the remaining list but still 1 here.
    // Removing an inactive document announces nothing.
    const std::vector<Case> cases = {
        {2, 2, 1, {"resign Untitled 3", "become Untitled 2"}},  // C removed: B
        {0, 0, 1, {"resign Untitled", "become Untitled 2"}},    // A removed: the new first, B
        {1, 3, 1, {}},                                          // D removed while B is active
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<MVDocument>> docs;
        for (int i = 0; i < 4; ++i) docs.push_back(newDocument());
        controller_->selectDocumentAtIndex(c.active);
        // The recorded list belongs to the fixture and would otherwise carry entries over from the
        // previous case.
        activations_.clear();
        recordActivations();
        controller_->removeDocument(docs[c.removed]);
        stopRecording();
        EXPECT_EQ(controller_->activeMVDocument(), docs[c.expectedActive]) << "removing " << c.removed;
        EXPECT_EQ(activations_, c.expectedNotifications) << "removing " << c.removed;
        // Start the next case from nothing.
        for (const auto& d : controller_->mvDocuments()) d->cleanup();
        while (!controller_->mvDocuments().empty()) controller_->removeDocumentAtIndex(0);
        // The packages go too, so that the next case can use the names from "Untitled" on again;
        // the expected notifications are spelled with them.
        for (const auto& d : docs) QDir(d->fileURL().toLocalFile()).removeRecursively();
    }
}

TEST_F(ControllerTest, RemovingTheLastDocumentLeavesNoneActiveAndNoBookmark) {
    const auto only = newDocument();
    recordActivations();
    controller_->removeDocument(only);
    stopRecording();
    // There is a resign without a become, as no document is left to take over.
    EXPECT_EQ(activations_, (std::vector<QString>{"resign Untitled"}));
    EXPECT_EQ(controller_->activeMVDocument(), nullptr);
    EXPECT_EQ(KivActiveDocument::active(), nullptr);
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());
}

TEST_F(ControllerTest, OpeningReadsAFileOnceAndReportsAFailedRead) {
    const auto made = newDocument();
    const QUrl url = made->fileURL();
    // Removing the document from the controller leaves its package on disk, so the open below has
    // to read it afresh.
    made->cleanup();
    controller_->removeDocument(made);

    std::shared_ptr<MVDocument> opened;
    Error error;
    const auto open = [&](const QUrl& u) {
        // Cleared before each call, so that a document from an earlier open cannot pass for the
        // result of this one.
        opened.reset();
        controller_->openDocumentAtURL(u, [&](std::shared_ptr<MVDocument> d, const Error& e) {
            opened = d;
            error = e;
        });
        MainQueue::shared().drain();
    };
    open(url);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(error);
    EXPECT_EQ(controller_->activeMVDocument(), opened);
    EXPECT_EQ(opened->image()->size().width, 64);

    const auto first = opened;
    const auto other = newDocument();
    // The trailing slash names the same package. The open document must be returned and made
    // active again, not read a second time, so the list stays at two.
    open(QUrl::fromLocalFile(url.toLocalFile() + "/"));
    EXPECT_EQ(opened, first);
    EXPECT_EQ(controller_->activeMVDocument(), first);
    EXPECT_EQ(controller_->mvDocuments().size(), 2u);

    const QString broken = root_.filePath("documents/Broken.morvessan");
    // An empty folder with the right extension exists as a path but holds nothing to read, so
    // opening fails with an error, adds nothing to the list and keeps the active document.
    QDir().mkpath(broken);
    open(QUrl::fromLocalFile(broken));
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(error);
    EXPECT_EQ(controller_->mvDocuments().size(), 2u);
    EXPECT_EQ(controller_->activeMVDocument(), first);
    // The path equals that of an open document but the scheme is not a file, so comparing paths
    // alone would give a wrong match.
    EXPECT_EQ(controller_->documentForURL(QUrl("http://example.org" + url.toLocalFile())), nullptr);
}

TEST_F(ControllerTest, CloseOthersClosesTheRestOneAfterAnotherAndCompletesOnce) {
    const auto a = newDocument();
    const auto b = newDocument();
    const auto c = newDocument();
    // The middle document is kept, so documents on both sides of it have to close.
    controller_->selectDocument(b);
    std::vector<QString> closed;
    // The address of `closed` serves as the observer's identity. It is removed below before the
    // vector goes out of scope, since the handler writes into it.
    NotificationCenter::defaultCenter()->addObserver(&closed, MVDocument::DidCloseNotification, nullptr,
                                                      [&](const Notification& n) {
                                                          closed.push_back(QFileInfo(n.senderAs<MVDocumentInterface>()
                                                                                         ->fileURL()
                                                                                         .toLocalFile())
                                                                               .completeBaseName());
                                                      });
    std::vector<bool> results;
    controller_->closeOthers([&](bool success) { results.push_back(success); });
    MainQueue::shared().drain();
    NotificationCenter::defaultCenter()->removeObserver(&closed);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(closed, (std::vector<QString>{"Untitled", "Untitled 3"}));
    EXPECT_EQ(controller_->mvDocuments(), std::vector<std::shared_ptr<MVDocument>>{b});
    EXPECT_EQ(controller_->activeMVDocument(), b);

    results.clear();
    controller_->closeOthers([&](bool success) { results.push_back(success); });
    // With no others to close the completion runs inside the call, so the queue is not drained
    // first.
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(controller_->mvDocuments().size(), 1u);
}

TEST_F(ControllerTest, CloseAllEndsOnceWhenADocumentRefusesToClose) {
    const auto a = newDocument();
    const auto b = newDocument();
    const auto c = newDocument();
    // A failed save leaves the document in the saving-error state, in which it refuses to close.
    b->updateChangeCount(Document::ChangeDone);
    const QString path = b->fileURL().toLocalFile();
    static_cast<documentfixtures::WrappedImage*>(b->image().get())->failWrites = true;
    // Starts as true, so the false checked below can come only from the completion.
    bool saved = true;
    b->saveForOverwriting([&](bool success) { saved = success; });
    MainQueue::shared().drain();
    ASSERT_FALSE(saved);
    ASSERT_TRUE(b->documentState() & Document::StateSavingError);

    std::vector<bool> results;
    controller_->closeAllDocuments([&](bool success) { results.push_back(success); });
    MainQueue::shared().drain();
    // A refusal does not stop the sequence: a and c, on either side of b, are closed all the same,
    // and the single result is false because b stayed.
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(controller_->mvDocuments(), std::vector<std::shared_ptr<MVDocument>>{b});
    EXPECT_EQ(controller_->documentsRefusingToClose(), std::vector<std::shared_ptr<MVDocument>>{b});
    // c was active as the newest document; once it has closed, the one that refused becomes
    // active.
    EXPECT_EQ(controller_->activeMVDocument(), b);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(ControllerTest, CreatingADocumentSavesTheActiveOneFirst) {
    const auto first = newDocument();
    first->updateChangeCount(Document::ChangeDone);
    ASSERT_TRUE(first->hasUnsavedChanges());
    // Making a new document takes the active role from `first`, whose change is saved on the way.
    newDocument();
    EXPECT_FALSE(first->hasUnsavedChanges());

    // With this setting off, switching to a new document no longer saves the one that was active.
    MVSettings::setBool(false, MVSettingDocumentAutosavingInteractionBased);
    const auto second = controller_->activeMVDocument();
    second->updateChangeCount(Document::ChangeDone);
    newDocument();
    EXPECT_TRUE(second->hasUnsavedChanges());

    bool done = false;
    // An explicit request to save everything works although the interaction-based setting is still
    // off.
    controller_->autosaveAllDocuments(MVDocumentController::Completion([&](bool success) { done = success; }));
    MainQueue::shared().drain();
    EXPECT_TRUE(done);
    EXPECT_FALSE(second->hasUnsavedChanges());
}

TEST_F(ControllerTest, ANewEngineDocumentIsSavedAndOpensAgain) {
    MVDocumentImage::setMaker(nullptr);
    MVDocumentImage::setReader(nullptr);
    const auto made = newDocument({{"MVDocumentPresetWidth", 120},
                                   {"MVDocumentPresetHeight", 80},
                                   {"MVDocumentPresetResolution", 150}});
    ASSERT_TRUE(made);
    const QUrl url = made->fileURL();
    bool closed = false;
    // Closing also takes the document out of the controller, so the later open has to build it
    // from the file.
    made->closeWithCompletionHandler([&](bool success) { closed = success; });
    MainQueue::shared().drain();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(controller_->mvDocuments().empty());

    std::shared_ptr<MVDocument> opened;
    controller_->openDocumentAtURL(url, [&](std::shared_ptr<MVDocument> d, const Error&) { opened = d; });
    MainQueue::shared().drain();
    ASSERT_TRUE(opened && opened->image() && opened->image()->kivImage());
    EXPECT_EQ(opened->image()->size().width, 120);
    EXPECT_EQ(opened->image()->size().height, 80);
    // The resolution has to survive the trip through the file just as the size does.
    EXPECT_EQ(opened->image()->kivImage()->properties()->integerForKey("resolution"), 150);
    EXPECT_EQ(controller_->activeMVDocument(), opened);
}
