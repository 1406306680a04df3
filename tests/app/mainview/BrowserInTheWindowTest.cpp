// The document browser in the real window: opened from the menu bar, it shows
// the two documents of a folder; double-clicking one opens it and closes the
// browser, and the browser opens on that folder again next time, where Enter
// opens the other one. Its Versions button restores an earlier version of a
// local document.
#include "EndToEndScript.h"
#include "tests/app/mainview/EventLoopInput.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/browser/MVDocumentVersionBrowserController.h"
#include "app/canvas/CanvasView.h"
#include "app/controls/MVNumberBadgeView.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVOpenDocumentsBadge.h"
#include "engine/document/KivImage3.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/FileVersion.h"

#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// The helpers below run() are protected because VersionsRun reuses them. Both runs follow one
// pattern: act on a widget, wait with runEventsUntil for the visible outcome, and return false
// through fail with a message that tells which step went wrong.
class BrowserRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    // The steps build on one another: the reopening check needs Studies to have been the last
    // folder browsed, and the Enter step needs Untitled 2 to be the active document, so that a
    // change to Untitled can be seen.
    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        // Must come before the browser opens: it leaves both documents on disk but closed, so
        // opening one from the list is a real open and not a switch to a document already there.
        if (!makeStudies()) return false;

        if (!openBrowser()) return false;
        MVDirectoryBrowserController* top = page()->topViewController();
        // The index is read from the model as it stands now, and -1 means that the name is not
        // listed.
        const int studies = rowNamed(top, QStringLiteral("Studies"));
        if (studies < 0) return fail("the documents folder does not list Studies");
        doubleClick(top, studies);
        // Two controllers on the stack are the documents folder and Studies above it. page() is
        // asked again on every turn, and its null result is tested before the stack is read.
        if (!runEventsUntil([&] { return page() && page()->viewControllers().size() == 2; }))
            return fail("double-clicking Studies opened no level");
        // Fetched after the push, since topViewController now gives the Studies level and no
        // longer the one held in top.
        MVDirectoryBrowserController* level = page()->topViewController();
        if (!runEventsUntil([&] { return level->collectionView()->model()->rowCount() == 2; }))
            return fail(QStringLiteral("Studies lists %1 items").arg(level->collectionView()->model()->rowCount()));
        // The thumbnails the documents saved are read in the background and then shown.
        const auto showsThumbnail = [&](int row) {
            // A row counts as having its thumbnail once the model stops reporting it as a
            // placeholder.
            return !level->collectionView()->model()->index(row, 0).data(MVDirectoryBrowserControllerCell::IsPlaceholderRole).toBool();
        };
        // Rows 0 and 1 are all there is to check, as the wait above ended with exactly two rows.
        if (!runEventsUntil([&] { return showsThumbnail(0) && showsThumbnail(1); }))
            return fail("the documents show no thumbnails");
        shot(QStringLiteral("01-browser"));

        const int second = rowNamed(level, QStringLiteral("Untitled 2"));
        if (second < 0) return fail("Studies does not show Untitled 2");
        doubleClick(level, second);
        // A hidden browser alone would not do: the document must also be the active one and the
        // program idle before the next step. From here on top and level are not used again, and
        // the reopened browser is asked for its controllers afresh.
        if (!runEventsUntil([&] { return !page() && activeIs(studiesDocument(2)) && idle(); }))
            return fail("double-clicking Untitled 2 did not close the browser and open it");
        shot(QStringLiteral("02-opened"));

        if (!openBrowser()) return false;
        // Size 2 shows that the browser came back with Studies on top of the documents folder, and
        // not at the documents folder alone. openBrowser waits just for a visible page, so the
        // stack and the title must be in place by the time the page shows.
        if (page()->viewControllers().size() != 2 || page()->titleLabel()->text() != QStringLiteral("Studies"))
            return fail("the browser did not open on Studies again");
        shot(QStringLiteral("03-reopened"));
        // Enter on a document opens it too.
        MVDirectoryBrowserController* again = page()->topViewController();
        // The whole text is compared, so "Untitled" does not match the row "Untitled 2", whichever
        // of them is listed first.
        const int first = rowNamed(again, QStringLiteral("Untitled"));
        if (first < 0) return fail("Studies does not show Untitled");
        pressEnter(again, first);
        // Untitled 2 was active until now, so this condition cannot hold before Enter has taken
        // effect.
        if (!runEventsUntil([&] { return !page() && activeIs(studiesDocument(1)) && idle(); }))
            return fail("Enter on Untitled did not close the browser and open it");
        shot(QStringLiteral("04-entered"));

        if (!openBrowser()) return false;
        QTest::mouseClick(page()->topViewController()->closeSegment(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !page(); })) return fail("the close segment left the browser open");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        // fail runs only if the wait gives up, and its false then becomes the result of the run.
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

protected:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }

    // Built from the coordinator's current documents directory, the folder whose listing run()
    // expects to contain Studies.
    QUrl studiesFolder() const {
        const QUrl documents = MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory();
        return QUrl::fromLocalFile(QDir(documents.toLocalFile()).filePath(QStringLiteral("Studies")));
    }
    // Follows the names that new untitled documents get in an empty folder: 1 gives
    // "Untitled.morvessan", with no number, and 2 gives "Untitled 2.morvessan".
    QUrl studiesDocument(int number) const {
        const QString name = number == 1 ? QStringLiteral("Untitled.morvessan")
                                         : QStringLiteral("Untitled %1.morvessan").arg(number);
        return QUrl::fromLocalFile(QDir(studiesFolder().toLocalFile()).filePath(name));
    }
    // Both paths are cleaned first, so that "a//b" and "a/./b" count as the same file. With no
    // active document the answer is false, which lets waits call this while documents are
    // changing.
    static bool activeIs(const QUrl& url) {
        const auto active = controller()->activeMVDocument();
        return active && QDir::cleanPath(active->fileURL().toLocalFile()) == QDir::cleanPath(url.toLocalFile());
    }

    // Two saved documents in Studies, neither of them open.
    bool makeStudies() {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(studiesFolder().toLocalFile())) return fail("cannot make Studies");
        for (int made = 0; made < 2; ++made) {
            bool done = false;
            // The second document is asked for only after the first is done, so the two take the
            // names "Untitled" and "Untitled 2" in turn, as studiesDocument expects.
            controller()->openUntitledDocument({}, studiesFolder(), [&](std::shared_ptr<MVDocument>) { done = true; });
            if (!runEventsUntil([&] { return done && idle(); })) return fail("no new document in Studies");
        }
        // Saved as File > Save does, with their pictures.
        for (int number : {1, 2}) {
            // Looks the document up by the expected name, so a new document named otherwise is
            // reported here and not later as a missing row.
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
            // The flag is only ever raised: if the callback runs with finished false, then true,
            // then false again, closed stays true.
            controller()->closeDocument(document, false, [&](bool, bool finished) { closed = closed || finished; });
            // The controller must also have let go of the document, or a later double-click could
            // find it still open.
            if (!runEventsUntil([&] { return closed && !controller()->documentForURL(studiesDocument(number)) && idle(); }))
                return fail(QStringLiteral("document %1 did not close").arg(number));
        }
        return true;
    }

    // Gives the browser only while it is visible. A page that is hidden but still exists yields
    // null, so the waits can use !page() to mean that the browser has closed.
    MVBasicNavigationController* page() const {
        // The page is found by name: it has no meta-object of its own.
        for (QWidget* widget : window_.findChildren<QWidget*>(QStringLiteral("directoryBrowser")))
            if (auto* page = dynamic_cast<MVBasicNavigationController*>(widget); page && page->isVisible()) return page;
        return nullptr;
    }

    bool openBrowser() {
        QMenuBar* bar = window_.menuBar();
        QAction* item = nullptr;
        // Documents is looked for among the bar's own actions, not inside a menu, so one click on
        // it is enough to open the browser.
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("Documents")) item = action;
        if (!item) return fail("the menu bar has no Documents item");
        // actionGeometry is in the bar's coordinates, which are those mouseClick needs for a click
        // on the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
        if (!runEventsUntil([&] { return page() != nullptr; })) return fail("Documents showed no browser");
        return true;
    }

    // Takes one look at the model's display texts and returns the first match or -1. It does not
    // wait, so callers whose list may still be filling must wait for its rows first.
    static int rowNamed(MVDirectoryBrowserController* level, const QString& name) {
        QAbstractItemModel* model = level->collectionView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return row;
        return -1;
    }

    // From the event loop, as the window system delivers a double-click.
    void doubleClick(MVDirectoryBrowserController* level, int row) {
        // visualRect answers in viewport coordinates, which is why the clicks go to the viewport
        // and not to the view. The point is worked out now and copied into the lambda. Success is
        // not reported from here: callers wait for what the double-click should bring about.
        QListView* view = level->collectionView();
        const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
        (void)deliverFromEventLoop(window_, [view, point] {
            // A plain click comes before the double-click, as it does with a real mouse.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        });
    }

    // Return on the selected row, from the event loop.
    void pressEnter(MVDirectoryBrowserController* level, int row) {
        QListView* view = level->collectionView();
        // Return acts on the current index, so the row must be made current before the key is
        // sent. The key goes to the view itself, since no position is involved.
        view->setCurrentIndex(view->model()->index(row, 0));
        (void)deliverFromEventLoop(window_, [view] { QTest::keyClick(view, Qt::Key_Return); });
    }
};

// An earlier version of the document open at start, restored from the
// browser, and the count of open documents on the menu bar.
class VersionsRun : public BrowserRun {
public:
    using BrowserRun::BrowserRun;

    // The order matters: the badge is checked while one document is open, two saves then create an
    // earlier version to restore, and the second document is made only after the restore, so that
    // it cannot become the active picture that composite() reads.
    bool run() {
        if (!startWithDocument()) return false;
        const auto document = controller()->activeMVDocument();
        if (!document) return fail("no document at start");
        MVOpenDocumentsBadge* badge = mainView_.documentsBadge();
        if (!badge || !badge->view()) return fail("the menu bar has no open-documents badge");
        // With a single document the badge must exist but stay hidden; it is expected to show from
        // the second document on.
        if (badge->view()->isVisible()) return fail("the badge shows with one document open");

        // The strokes run at 30% and 70% of the view's height, so the second does not simply cover
        // the first. Each picture is taken right after its save, so earlier is what the first save
        // wrote and later what the second wrote.
        if (!paintAndSave(*document, 0.3)) return false;
        const QImage earlier = composite();
        if (!paintAndSave(*document, 0.7)) return false;
        const QImage later = composite();
        // Without a difference here, the comparison after the restore would pass even if nothing
        // had been restored.
        if (differs(earlier, later) == 0) return fail("the second stroke changed nothing");
        const QUrl url = document->fileURL();
        // Counted before the restore, because the check afterwards needs this number to show that
        // one more version was added.
        const qsizetype kept = FileVersion::otherVersionsOfItemAtURL(url).size();
        if (kept < 1) return fail("saving kept no earlier version");
        shot(QStringLiteral("01-saved-twice"));

        // The list shows names without their suffix: "Untitled.morvessan" is looked up as
        // "Untitled".
        MVDocumentVersionBrowserController* versions = openVersions(QFileInfo(url.toLocalFile()).completeBaseName());
        if (!versions) return false;
        shot(QStringLiteral("02-versions"));
        QTreeWidget* table = versions->table();
        // The earlier versions are expected under the second top-level item, with the state of the
        // first save as its first child. Both lookups give null when out of range, so a shorter
        // table ends in the message below.
        QTreeWidgetItem* previous = table->topLevelItem(1) ? table->topLevelItem(1)->child(0) : nullptr;
        if (!previous) return fail("the version browser lists no earlier version");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(previous).center());
        if (!versions->restoreButton()->isEnabled()) return fail("choosing the earlier version left Restore disabled");
        QTest::mouseClick(versions->restoreButton(), Qt::LeftButton);
        // A channel may be off by up to 2 levels: 120 against 122 passes, 120 against 123 does
        // not. While there is no active picture, differs gives 255 and the wait goes on.
        if (!runEventsUntil([&] { return !versionBrowser() && differs(composite(), earlier) <= 2 && idle(); }))
            return fail(QStringLiteral("the restored picture differs from the earlier one by %1")
                            .arg(differs(composite(), earlier)));
        // Restoring keeps the state it replaced: no work is lost.
        if (FileVersion::otherVersionsOfItemAtURL(url).size() <= kept)
            return fail("the restore kept no version of the state it replaced");
        shot(QStringLiteral("03-restored"));
        // Restoring closes the version browser but leaves the document browser open beneath it, so
        // that one is closed separately.
        QTest::mouseClick(page()->topViewController()->closeSegment(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !page(); })) return fail("the close segment left the browser open");

        bool made = false;
        controller()->openUntitledDocument(QVariantMap(), [&](std::shared_ptr<MVDocument>) { made = true; });
        if (!runEventsUntil([&] { return made && idle(); })) return fail("no second document");
        // Two is the document from the start plus the one just made. The badge may follow a moment
        // after the document, hence a wait of its own.
        if (!runEventsUntil([&] { return badge->view()->isVisible() && badge->view()->value() == 2; }))
            return fail(QStringLiteral("the badge reads %1 with two documents open").arg(badge->view()->value()));
        QMenuBar* bar = window_.menuBar();
        // Moves the badge's rectangle into the bar's coordinates. The whole rectangle must lie
        // inside, so a badge cut off at an edge fails too.
        const QRect onBar(badge->view()->mapTo(bar, QPoint(0, 0)), badge->view()->size());
        if (!bar->rect().contains(onBar)) return fail("the badge lies outside the menu bar");
        shot(QStringLiteral("04-two-open"));
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    // The fixed format gives four bytes to a pixel, which differs relies on when it walks the
    // rows. With no active picture the result is a null image.
    static QImage composite() {
        const auto image = controller()->activeKivImage();
        return image ? image->exportOSImage().convertToFormat(QImage::Format_RGBA8888) : QImage();
    }
    // The largest difference of any channel of any pixel; 255 for pictures of different sizes.
    static int differs(const QImage& a, const QImage& b) {
        // If only b is null the sizes differ, so one test of a is enough to cover two null images
        // as well.
        if (a.isNull() || a.size() != b.size()) return 255;
        int most = 0;
        for (int y = 0; y < a.height(); ++y) {
            // Rows are fetched one by one because an image may pad its lines; the inner loop stops
            // at width * 4 and leaves the padding out.
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            // Widened to int so that the difference can go negative before abs: 190 against 200
            // gives 10.
            for (int i = 0; i < a.width() * 4; ++i) most = std::max(most, std::abs(int(p[i]) - int(q[i])));
        }
        return most;
    }

    // A stroke across the canvas at a height (a fraction of the view), then File > Save.
    bool paintAndSave(MVDocument& document, double height) {
        CanvasView* view = window_.canvasView();
        if (!view) return fail("no canvas view");
        // In a view of 1000 by 800, a height of 0.3 draws from (300, 240) to (700, 240).
        dragAcrossCanvas(QPointF(view->width() * 0.3, view->height() * height),
                         QPointF(view->width() * 0.7, view->height() * height));
        // The change must be seen before saving. Otherwise the wait after Ctrl+S could find no
        // unsaved changes simply because the stroke had not been recorded yet.
        if (!runEventsUntil([&] { return document.hasUnsavedChanges() && idle(); })) return fail("the stroke made no change");
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
        // Saved, and the "Saving" alert, which outlives its save a little, gone.
        return runEventsUntil(
                   [&] { return !document.hasUnsavedChanges() && document.pendingFileOperations() == 0 && idle(); }) ||
               fail("File > Save did not save");
    }

    // Like page(), this skips hidden browsers, so null serves as the sign that the version browser
    // has closed.
    MVDocumentVersionBrowserController* versionBrowser() const {
        for (auto* browser : childrenOfKind<MVDocumentVersionBrowserController>(&window_))
            if (browser->isVisible()) return browser;
        return nullptr;
    }

    // The browser's Versions button for the named document of the documents folder.
    MVDocumentVersionBrowserController* openVersions(const QString& name) {
        if (!openBrowser()) return nullptr;
        MVDirectoryBrowserController* top = page()->topViewController();
        const int row = rowNamed(top, name);
        // The comma runs fail for its message and then returns nullptr, since fail's own bool does
        // not fit this method's return type.
        if (row < 0) return fail("the browser does not list " + name), nullptr;
        // Edit is pressed before the row is clicked, so that the click chooses the document for
        // the Versions button instead of opening it.
        QTest::mouseClick(top->editButton(), Qt::LeftButton);
        QListView* view = top->collectionView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        if (!top->versionsButton()->isVisible() || !top->versionsButton()->isEnabled())
            return fail("the Versions button cannot be pressed for a local document"), nullptr;
        QTest::mouseClick(top->versionsButton(), Qt::LeftButton);
        MVDocumentVersionBrowserController* versions = nullptr;
        // The lookup is repeated on every turn and its latest result kept in versions. Waiting for
        // versionsLoaded as well means that the caller can read the table's rows at once.
        if (!runEventsUntil([&] { return (versions = versionBrowser()) && versions->versionsLoaded(); }))
            return fail("Versions showed no version browser"), nullptr;
        return versions;
    }
};

}  // namespace

// Calls VersionsRun's own run(), which takes the place of the one it inherits from BrowserRun.
bool driveVersions(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return VersionsRun(window, mainView, folder).run();
}

bool driveBrowser(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return BrowserRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheBrowserShowsAFoldersDocumentsOpensTheOneDoubleClickedAndReturnsToTheFolder) {
    QString log;
    // The driven run reports through its exit status, and log is filled with what it said so that
    // a failure can be read in the test's output.
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::BrowserPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("BrowserInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

TEST(MainViewEndToEnd, AnEarlierVersionOfALocalDocumentIsRestoredAndTheBadgeCountsTwoDocuments) {
    QString log;
    // Runs as a phase separate from the browser test, so the count of open documents is not
    // affected by the ones made in Studies.
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::VersionsPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("VersionsInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
