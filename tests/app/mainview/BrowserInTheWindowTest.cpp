// The document browser in the real window: opened from the menu bar, it shows
// the two documents of a folder; double-clicking one opens it and closes the
// browser, and the browser opens on that folder again next time, where Enter
// opens the other one.
#include "EndToEndScript.h"
#include "tests/app/mainview/EventLoopInput.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"

#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

class BrowserRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        if (!makeStudies()) return false;

        if (!openBrowser()) return false;
        MVDirectoryBrowserController* top = page()->topViewController();
        const int studies = rowNamed(top, QStringLiteral("Studies"));
        if (studies < 0) return fail("the documents folder does not list Studies");
        doubleClick(top, studies);
        if (!runEventsUntil([&] { return page() && page()->viewControllers().size() == 2; }))
            return fail("double-clicking Studies opened no level");
        MVDirectoryBrowserController* level = page()->topViewController();
        if (!runEventsUntil([&] { return level->collectionView()->model()->rowCount() == 2; }))
            return fail(QStringLiteral("Studies lists %1 items").arg(level->collectionView()->model()->rowCount()));
        // The thumbnails the documents saved are read in the background and then shown.
        const auto showsThumbnail = [&](int row) {
            return !level->collectionView()->model()->index(row, 0).data(MVDirectoryBrowserControllerCell::IsPlaceholderRole).toBool();
        };
        if (!runEventsUntil([&] { return showsThumbnail(0) && showsThumbnail(1); }))
            return fail("the documents show no thumbnails");
        shot(QStringLiteral("01-browser"));

        const int second = rowNamed(level, QStringLiteral("Untitled 2"));
        if (second < 0) return fail("Studies does not show Untitled 2");
        doubleClick(level, second);
        if (!runEventsUntil([&] { return !page() && activeIs(studiesDocument(2)) && idle(); }))
            return fail("double-clicking Untitled 2 did not close the browser and open it");
        shot(QStringLiteral("02-opened"));

        if (!openBrowser()) return false;
        if (page()->viewControllers().size() != 2 || page()->titleLabel()->text() != QStringLiteral("Studies"))
            return fail("the browser did not open on Studies again");
        shot(QStringLiteral("03-reopened"));
        // Enter on a document opens it too.
        MVDirectoryBrowserController* again = page()->topViewController();
        const int first = rowNamed(again, QStringLiteral("Untitled"));
        if (first < 0) return fail("Studies does not show Untitled");
        pressEnter(again, first);
        if (!runEventsUntil([&] { return !page() && activeIs(studiesDocument(1)) && idle(); }))
            return fail("Enter on Untitled did not close the browser and open it");
        shot(QStringLiteral("04-entered"));

        if (!openBrowser()) return false;
        QTest::mouseClick(page()->topViewController()->closeSegment(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !page(); })) return fail("the close segment left the browser open");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }

    QUrl studiesFolder() const {
        const QUrl documents = MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory();
        return QUrl::fromLocalFile(QDir(documents.toLocalFile()).filePath(QStringLiteral("Studies")));
    }
    QUrl studiesDocument(int number) const {
        const QString name = number == 1 ? QStringLiteral("Untitled.morvessan")
                                         : QStringLiteral("Untitled %1.morvessan").arg(number);
        return QUrl::fromLocalFile(QDir(studiesFolder().toLocalFile()).filePath(name));
    }
    static bool activeIs(const QUrl& url) {
        const auto active = controller()->activeMVDocument();
        return active && QDir::cleanPath(active->fileURL().toLocalFile()) == QDir::cleanPath(url.toLocalFile());
    }

    // Two saved documents in Studies, neither of them open.
    bool makeStudies() {
        if (!QDir().mkpath(studiesFolder().toLocalFile())) return fail("cannot make Studies");
        for (int made = 0; made < 2; ++made) {
            bool done = false;
            controller()->openUntitledDocument({}, studiesFolder(), [&](std::shared_ptr<MVDocument>) { done = true; });
            if (!runEventsUntil([&] { return done && idle(); })) return fail("no new document in Studies");
        }
        // Saved as File > Save does, with their pictures.
        for (int number : {1, 2}) {
            const auto document = controller()->documentForURL(studiesDocument(number));
            if (!document) return fail(QStringLiteral("Studies has no document %1").arg(number));
            bool saved = false;
            document->saveToURL(document->fileURL(), Document::SaveForOverwriting, [&](bool) { saved = true; });
            if (!runEventsUntil([&] { return saved && idle(); })) return fail("a document was not saved");
        }
        for (int number : {2, 1}) {
            const auto document = controller()->documentForURL(studiesDocument(number));
            if (!document) return fail(QStringLiteral("Studies has no document %1").arg(number));
            bool closed = false;
            controller()->closeDocument(document, false, [&](bool, bool finished) { closed = closed || finished; });
            if (!runEventsUntil([&] { return closed && !controller()->documentForURL(studiesDocument(number)) && idle(); }))
                return fail(QStringLiteral("document %1 did not close").arg(number));
        }
        return true;
    }

    MVBasicNavigationController* page() const {
        // The page is found by name: it has no meta-object of its own.
        for (QWidget* widget : window_.findChildren<QWidget*>(QStringLiteral("directoryBrowser")))
            if (auto* page = dynamic_cast<MVBasicNavigationController*>(widget); page && page->isVisible()) return page;
        return nullptr;
    }

    bool openBrowser() {
        QMenuBar* bar = window_.menuBar();
        QAction* item = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("Documents")) item = action;
        if (!item) return fail("the menu bar has no Documents item");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
        if (!runEventsUntil([&] { return page() != nullptr; })) return fail("Documents showed no browser");
        return true;
    }

    static int rowNamed(MVDirectoryBrowserController* level, const QString& name) {
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return row;
        return -1;
    }

    // From the event loop, as the window system delivers a double-click.
    void doubleClick(MVDirectoryBrowserController* level, int row) {
        QListView* view = level->collectionView();
        const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
        (void)deliverFromEventLoop(window_, [view, point] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        });
    }

    // Return on the selected row, from the event loop.
    void pressEnter(MVDirectoryBrowserController* level, int row) {
        QListView* view = level->collectionView();
        view->setCurrentIndex(view->model()->index(row, 0));
        (void)deliverFromEventLoop(window_, [view] { QTest::keyClick(view, Qt::Key_Return); });
    }
};

}  // namespace

bool driveBrowser(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return BrowserRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheBrowserShowsAFoldersDocumentsOpensTheOneDoubleClickedAndReturnsToTheFolder) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::BrowserPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("BrowserInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
