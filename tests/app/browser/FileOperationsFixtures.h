/*
 * Sets up browser tests that work on real files but without waiting for other threads. The fixture
 * installs a file manager that does its work within the call, then opens the browser over a
 * temporary documents folder, and the tests drive it through its widgets. Results still travel
 * through the main queue and Qt's events, so a test calls settle or settleEvents before it looks
 * at them. Process-wide state, such as the trash location, the default manager and the last
 * folder, is set in SetUp and put back in TearDown.
 */
#pragma once

#include "BrowserFixtures.h"
#include "ShellTestSupport.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserControllerDelegate.h"
#include "app/documents/MVDocument.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/UbiquityContainer.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace fileoperations {

// File work done at once, on the calling thread, so a test sees its outcome
// when the main queue has run; deletions and moves may be refused as a folder
// without write permission refuses them (the tests run with every permission).
class ImmediateFiles : public MVCoordinatedFileManager {
public:
    // Reading and writing are granted at once: the completion gets the same URL back with an empty
    // error, before the call returns, and the number passed is ignored.
    void readFileAtURL(const QUrl& url, qint64, AccessCompletion completion) override {
        if (completion) completion(url, Error());
    }
    void writeFileAtURL(const QUrl& url, qint64, AccessCompletion completion) override {
        if (completion) completion(url, Error());
    }
    // A refusal is decided before any file is touched, so a refused copy leaves the disk as it
    // was.
    void copyFileAtURL(const QUrl& url, const QUrl& destination, Completion completion) override {
        const Error error = refuseCopying ? permissionDenied(destination) : copyFileNow(url, destination);
        if (completion) completion(error);
    }
    void moveItemAtURL(const QUrl& url, const QUrl& destination, Completion completion) override {
        const Error error = moveItemNow(url, destination);
        if (completion) completion(error);
    }
    void deleteFileAtURL(const QUrl& url, Completion completion) override {
        const Error error = refuseDeleting ? permissionDenied(url) : deleteFileNow(url);
        if (completion) completion(error);
    }
    // Shares refuseDeleting with deleteFileAtURL, so one switch refuses both ways of removing an
    // item.
    void trashItemAtURL(const QUrl& url, Completion completion) override {
        const Error error = refuseDeleting ? permissionDenied(url) : trashItemNow(url);
        if (completion) completion(error);
    }
    void createDirectoryAtURL(const QUrl& url, Completion completion) override {
        const Error error = refuseCreating ? permissionDenied(url) : createDirectoryNow(url);
        if (completion) completion(error);
    }
    // The message names the item by the last part of its URL. Tests look for the word "permission"
    // in the alert, so the wording matters.
    static Error permissionDenied(const QUrl& url) {
        return Error(NSCocoaErrorDomain, 513,
                     {{Error::LocalizedDescriptionKey,
                       QStringLiteral("You don't have permission to change \"%1\".").arg(url.fileName())}});
    }
    // The switches are read at each call, so a test may set them through files_ after the browser
    // is open, as long as it does so before the operation.
    bool refuseDeleting = false;
    bool refuseCreating = false;
    bool refuseCopying = false;
};

// Ignores both outcomes, so picking a document or cancelling has no effect through the delegate.
class NoDelegate : public MVDirectoryBrowserControllerDelegate {
public:
    void directoryBrowserDidPickDocumentAtURL(MVDirectoryBrowserController&, const QUrl&) override {}
    void directoryBrowserWasCancelled(MVDirectoryBrowserController&) override {}
};

// A shown window with its shell, the real document controller and a browser
// over it, on a fresh installation; file work is done at once.
class FileOperationsTest : public shelltest::ShellTest {
protected:
    // The base class goes first because the window and the root folder used below come from it.
    void SetUp() override {
        ShellTest::SetUp();
        // Deleted items go to the trash in the data folder: this installation's own.
        dataHome_ = qgetenv("XDG_DATA_HOME");
        // The variable belongs to the whole process, so the old value is kept in dataHome_ for
        // TearDown.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
        UbiquityContainer::setContainerPath(root_.filePath(QStringLiteral("cloud")));
        MVCloudDocumentsController::resetSharedController();
        // The last folder and scroll position are static. Without this a browser could open where
        // an earlier test left it.
        MVDirectoryBrowserController::setLastDirectoryURL({});
        MVDirectoryBrowserController::setLastScrollPosition({});
        // Has to be in place before a browser starts any file work, or that work would go to
        // another manager.
        MVCoordinatedFileManager::setDefaultManager(files_);
        documentsDir_ = QDir(documentsPath());
        ASSERT_TRUE(documentsDir_.mkpath(QStringLiteral(".")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Undoes SetUp in roughly the reverse order. The browser page goes first, while the manager,
    // the container and the window it was opened with are still there.
    void TearDown() override {
        if (page_) delete page_.data();
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        MVDirectoryBrowserController::setLastDirectoryURL({});
        MVDirectoryBrowserController::setLastScrollPosition({});
        MVCloudDocumentsController::resetSharedController();
        UbiquityContainer::setContainerPath(QString());
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so each is restored as it was.
        if (dataHome_.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", dataHome_);
        }
        ShellTest::TearDown();
    }

    // The browser on the documents folder, or on `folder` below it.
    MVDirectoryBrowserController* present(const QString& folder = {}) {
        // A folder below documents is reached by way of the remembered last folder, as on a later
        // launch. The closing slash marks the URL as a folder and is part of what directoryURL is
        // compared with.
        if (!folder.isEmpty())
            MVDirectoryBrowserController::setLastDirectoryURL(QUrl::fromLocalFile(documentsDir_.filePath(folder) + '/'));
        page_ = MVBasicNavigationController::presentDirectoryBrowser(QUrl::fromLocalFile(documentsDir_.path() + '/'), {},
                                                                     window_.get(), delegate_);
        // The page is read only after the queue has run. page_ is a QPointer, so it turns null if
        // the page is destroyed, and the caller then gets null.
        settle();
        return page_ ? page_->topViewController() : nullptr;
    }

    // A file, or for a name ending in "/" a folder, in the documents folder.
    QUrl make(const QString& name, const QByteArray& bytes = "x") {
        return browserfixtures::makeItem(documentsDir_, name, bytes);
    }

    // Opens a 64 x 48 document in the given folder and waits for it. The completion writes to a
    // local variable by reference, so it has to run inside settle, before this returns. When no
    // document is made the test is marked failed and null is returned.
    std::shared_ptr<MVDocument> newDocument(const QString& folder = {}) {
        std::shared_ptr<MVDocument> made;
        const QUrl where = QUrl::fromLocalFile(folder.isEmpty() ? documentsDir_.path() : documentsDir_.filePath(folder));
        documents_->openUntitledDocument(
            {{"MVDocumentPresetWidth", 64}, {"MVDocumentPresetHeight", 48}, {"MVDocumentPresetResolution", 72}}, where,
            MVDocumentController::MVDocumentCompletion([&](std::shared_ptr<MVDocument> d) { made = d; }));
        settle();
        EXPECT_TRUE(made);
        return made;
    }

    // Sorted by text, so tests compare which items are shown and not their order on screen.
    static QStringList listed(MVDirectoryBrowserController* level) {
        QStringList names;
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        names.sort();
        return names;
    }
    // Gives the first row with exactly this text, or -1 when there is none.
    static int rowNamed(MVDirectoryBrowserController* level, const QString& name) {
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return row;
        return -1;
    }
    // Editing mode with the named items selected, in that order.
    static void select(MVDirectoryBrowserController* level, const QStringList& names) {
        // Editing is switched on before any row is selected, so the selection is made in that
        // mode.
        level->setEditing(true);
        for (const QString& name : names) {
            const int row = rowNamed(level, name);
            // A missing name fails the test but only leaves this function: later names stay
            // unselected and the calling test goes on.
            ASSERT_GE(row, 0) << name.toStdString();
            // Select adds the row to those already chosen, where ClearAndSelect would keep just
            // the last one.
            level->collectionView()->selectionModel()->select(level->collectionView()->model()->index(row, 0),
                                                              QItemSelectionModel::Select);
        }
    }
    // Separators are left out, so a comparison covers the entries and their order but not how they
    // are grouped.
    static QStringList titles(const QMenu* menu) {
        QStringList list;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) list << action->text();
        return list;
    }
    // Null when no entry has this title, so a caller that triggers the result at once relies on
    // the entry being there.
    static QAction* action(const QMenu* menu, const QString& title) {
        for (QAction* candidate : menu->actions())
            if (candidate->text() == title) return candidate;
        return nullptr;
    }
    // Every file below `path` with its bytes.
    static QMap<QString, QByteArray> contentsOf(const QString& path) {
        // Keys are paths relative to `path`, so the contents of two folders, or of one before and
        // after a move, can be compared directly. Hidden files count. Empty folders leave no
        // trace, and a file that cannot be opened is skipped.
        QMap<QString, QByteArray> files;
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) files.insert(QDir(path).relativeFilePath(file.fileName()), file.readAll());
        }
        return files;
    }
    // Goes further than settle: it also destroys objects waiting in deleteLater, which
    // processEvents alone may leave alive. Pointers such as page_ read null only after that. The
    // last settle runs whatever the destruction put on the main queue.
    static void settleEvents() {
        settle();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    // The documents folder. The inherited documents_ is the document controller, not a folder.
    QDir documentsDir_;
    QByteArray dataHome_;
    // Kept by its own type so that tests can reach the refuse switches after it was handed over as
    // the default manager.
    std::shared_ptr<ImmediateFiles> files_ = std::make_shared<ImmediateFiles>();
    std::shared_ptr<NoDelegate> delegate_ = std::make_shared<NoDelegate>();
    QPointer<MVBasicNavigationController> page_;
};

}  // namespace fileoperations
