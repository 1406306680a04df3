// The driven run of the program for the window test (see MenuWindowScript.h).
#include "MenuWindowScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasTouchController.h"
#include "app/documents/MVDocument.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/documents/MVDocumentController.h"
#include "app/export/MVExportViewController.h"
#include "app/export/MVSendToActivity.h"
#include "app/export/MVShareViewController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/menus/MVPropertyListReader.h"
#include "app/menus/MVRootMenuBar.h"
#include "app/menus/MVVerticalMenuViewController.h"
#include "app/panels/dock/MVBigDockAdjustmentController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivLayer3.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <cmath>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace menuwindow {
namespace {

// Gamma 2 with every other level at its default, on 8-bit colour, alpha kept.
QImage withGammaTwo(QImage picture) {
    // The picture is taken by value and scanLine detaches it, so the caller's image keeps its
    // pixels. The loop below walks bytes, four to a pixel with alpha last, so the picture must be
    // RGBA8888. A level of 64 becomes sqrt(64 / 255) * 255, about 127.75, rounded to 128; 0 and
    // 255 stay as they are.
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < picture.width() * 4; ++x)
            if (x % 4 != 3) row[x] = uchar(std::lround(std::sqrt(row[x] / 255.0) * 255));
    }
    return picture;
}

// The largest difference of any byte of two pictures of one size; 256 when they differ in size.
int largestDifference(const QImage& a, const QImage& b) {
    // Two bytes differ by 255 at most, so 256 stands outside the real range and a check such as
    // "off > 1" also fails on a wrong size. Two null pictures have the same size and give 0, so a
    // caller has to rule those out itself.
    if (a.size() != b.size()) return 256;
    int largest = 0;
    // Four bytes to a pixel are compared, alpha included, so both pictures must be in the same
    // 32-bit format.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return largest;
}

// Root writes into read-only folders. The run gives that power up, in every
// thread it will have, so that a read-only folder refuses it as it refuses anyone.
void giveUpWritingAnywhere() {
    // A user other than root is already refused by a read-only folder and has nothing to give up.
    if (geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capability bits over two 32-bit words, hence two
    // entries.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    // The capability's number divided by 32 picks the word and the remainder picks the bit. The
    // bit leaves the effective set, which the kernel checks, and the permitted set, from which the
    // thread could otherwise raise it again.
    for (const unsigned capability : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    (void)syscall(SYS_capset, &header, data);
}

// The newest modification among the package's files.
QDateTime newestWrite(const QString& package) {
    // Stays invalid when the package holds no file, and is then returned so.
    QDateTime newest;
    QDirIterator files(package, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QDateTime written = files.nextFileInfo().lastModified();
        // The first file is taken without a comparison, because an invalid date has no useful
        // order against a valid one.
        if (!newest.isValid() || written > newest) newest = written;
    }
    return newest;
}

// Sets the owner's rights on the path and on what lies below it. The folders matter as much as the
// files: creating, replacing or removing a file needs the write right on the folder that holds it.
// Reading and entering stay allowed both ways, so the package can still be listed while it is
// locked. Group and others are left with no rights.
void setWritable(const QString& path, bool writable) {
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The whole list is gathered before the first right changes, so the iterator does not walk a
    // tree that is being altered. The path itself comes first, as the iterator returns just what
    // is below it.
    QStringList all{path};
    while (entries.hasNext()) all.append(entries.next());
    for (const QString& entry : all) QFile::setPermissions(entry, writable ? readable | QFileDevice::WriteOwner : readable);
}

// One session at the program's window, played through its menus, docks and alerts as a user would.
// The steps share the running program and its open document, so their order is fixed: a step
// starts from the document, layers and selection the one before it left. A step that goes wrong
// logs the reason through fail() and returns false, and run() stops there. The window and the main
// view are held by reference and must outlive the object.
class Run {
public:
    Run(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)), home_(QDir::home()) {}

    // Plays the steps in order and returns true when the last one has closed the window. Work in
    // the program ends some turns of the event loop after the call or click that starts it, so a
    // step waits for the state it expects before the next one begins.
    bool run() {
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        // The program brings up a document of its own at start. saveAs() uses the active document
        // without a check, so the run waits for it here.
        if (!runEventsUntil([&] { return controller()->activeMVDocument() && idle(); })) return fail("no document at start");
        // The name matters later: the progress alert's title, the information alert and the
        // reopening in adjustmentsInTheDock() all expect a document called Sketch.
        const QString sketch = home_.filePath(QStringLiteral("Sketch.morvessan"));
        if (!saveAs(sketch)) return false;
        if (!choose(QStringLiteral("Close"))) return false;
        if (!runEventsUntil([&] { return controller()->mvDocuments().empty() && idle(); }))
            return fail("File > Close did not close Sketch");
        if (!fileMenuShows({QStringLiteral("New"), QStringLiteral("Open..."), QStringLiteral("Quit")}, "01-without-document"))
            return false;

        mainView_.openDocumentAtURL(QUrl::fromLocalFile(sketch));
        // The shown canvas is waited for as well as the active file, because
        // imageViewAndInformation() reads its zoom from that canvas.
        if (!runEventsUntil([&] { return activeFile() == QFileInfo(sketch) && mainView_.shownCanvas() && idle(); }))
            return fail("Sketch did not open again");
        // Listed in the menu's own order, since fileMenuShows() compares the two lists position by
        // position.
        const QStringList withDocument{QStringLiteral("New"),         QStringLiteral("Open..."),
                                       QStringLiteral("Save"),        QStringLiteral("Save As..."),
                                       QStringLiteral("Rename..."),   QStringLiteral("Close"),
                                       QStringLiteral("Export..."),
                                       QStringLiteral("Quick Export"), QStringLiteral("Print..."),
                                       QStringLiteral("Add Pattern"), QStringLiteral("Add Grayscale Pattern"),
                                       QStringLiteral("Add Brush Stamp"), QStringLiteral("Add Brush"),
                                       QStringLiteral("Information"), QStringLiteral("Libraries"),
                                       QStringLiteral("Quit")};
        if (!fileMenuShows(withDocument, "02-with-document")) return false;
        if (!save("Saving \"Sketch.morvessan\"...", "03-saving")) return false;
        // save() returns once the document is written, which may be before its alert has gone.
        if (!runEventsUntil([&] { return alertTitles().isEmpty() && idle(); }))
            return fail("an alert stays after saving: " + alertTitles().join(", "));
        if (!imageViewAndInformation()) return false;
        if (!selectAndLayerMenus()) return false;
        if (!filterInTheDock()) return false;
        if (!gaussianBlurWithOk()) return false;
        if (!exportAndSendTo()) return false;
        // Comes after the other steps on Sketch because it closes the document and opens it again:
        // an image or canvas fetched earlier no longer belongs to the active document after it.
        if (!adjustmentsInTheDock(sketch)) return false;

        const QString locked = home_.filePath(QStringLiteral("locked"));
        // The document is saved into the folder while that can still be written. The later File >
        // Save then has a file URL and is refused by the folder's rights alone.
        if (!home_.mkpath(locked) || !saveAs(QDir(locked).filePath(QStringLiteral("Locked.morvessan")))) return false;
        setWritable(locked, false);
        // The result is kept aside so that the rights come back whether or not the step passed. A
        // failed run then leaves no read-only folder behind, and quit() closes a document whose
        // folder can be written again.
        const bool refused = saveIntoReadOnlyFolder();
        setWritable(locked, true);
        return refused && quit();
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
    bool idle() const { return programIsIdle(mainView_); }
    // Where the active document lies on disk. QFileInfo compares files rather than spellings, so
    // two ways of writing one path match. Without a document the result is an empty QFileInfo,
    // which does not match a saved file, so the waits on it go on.
    QFileInfo activeFile() const {
        const auto document = controller()->activeMVDocument();
        return document ? QFileInfo(document->fileURL().toLocalFile()) : QFileInfo();
    }
    // The titles of the alerts the application controller holds now, in its order. Tests that
    // compare the whole list with one title also prove that no other alert is up.
    static QStringList alertTitles() {
        QStringList titles;
        for (MVProgressAlert* alert : MVAppController::sharedInstance()->progressAlerts()) titles.append(alert->title());
        return titles;
    }

    // Saves the active document under the path and waits until it has settled. A document must be
    // active.
    bool saveAs(const QString& path) {
        mainView_.saveDocumentAs(QUrl::fromLocalFile(path));
        const auto document = controller()->activeMVDocument();
        // The new URL alone does not prove that the file is complete, so the wait also asks for no
        // unsaved changes, no pending file operation and an idle program.
        return runEventsUntil([&] {
                   return activeFile() == QFileInfo(path) && !document->hasUnsavedChanges() &&
                          document->pendingFileOperations() == 0 && idle();
               }) ||
               fail("the document was not saved as " + path);
    }

    // No alert is left on the screen, not even one on its way out.
    static bool noAlertShown() {
        // Looks at the visible widgets and not at alertTitles(), since an alert may have left the
        // controller's list while its widget is still on the screen.
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (dynamic_cast<const MVProgressAlert*>(top) && top->isVisible()) return false;
        return true;
    }

    // Null when the main view has no menu bar yet; openMenu() turns a null menu into a failure
    // with the title in it.
    QMenu* barMenu(const QString& title) const {
        return mainView_.menuBar() ? mainView_.menuBar()->menuForTitle(title) : nullptr;
    }

    // The bar's menu opens and is drawn.
    bool openMenu(const QString& title) {
        QMenu* menu = barMenu(title);
        if (!menu) return fail("no " + title + " menu");
        // A step may end while its alert is still closing. Waiting here spares the callers that
        // wait and keeps the click from landing under an alert.
        if (!runEventsUntil(noAlertShown)) return fail("an alert stays: " + alertTitles().join(", "));
        QMenuBar* bar = window_.menuBar();
        // The click goes to the middle of the title on the bar, so the menu opens by the path a
        // user takes and its rows are brought up to date as it shows.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (!runEventsUntil([&] { return menu->isVisible(); })) return fail("the " + title + " menu did not open");
        drawn();
        return true;
    }
    bool openFileMenu() { return openMenu(QStringLiteral("File")); }

    // A few turns of the program, for the screen to show what just changed.
    static void drawn() {
        // The condition counts its own calls and holds at the sixth, which makes this a wait of
        // some turns of the loop and not of a length of time.
        int turns = 0;
        runEventsUntil([&] { return ++turns > 5; });
    }

    // Closes the File menu by Escape, so no row runs. The result of the wait is not returned;
    // fileMenuShows() asks the application controller afterwards whether a menu is still
    // presented.
    void closeMenu() {
        QMenu* menu = mainView_.fileMenu();
        QTest::keyClick(menu, Qt::Key_Escape);
        runEventsUntil([&] { return !menu->isVisible(); });
    }

    // The File menu's rows are those of the description, and exactly the named ones are enabled.
    bool fileMenuShows(const QStringList& enabled, const char* step) {
        // The expected rows are read from the program's own description, so a row added there
        // needs no change here unless it is enabled, in which case the lists in run() must name
        // it.
        Error error;
        const std::optional<QVariantMap> description =
            MVPropertyListReader::dictionaryWithContentsOfFile(QStringLiteral(":/menus/Menu-ipad.plist"), &error);
        if (!description) return fail("the description cannot be read: " + error.localizedDescription());
        QVariantList rows;
        // Goes down Main Menu, Items, the entry titled File, then its Submenu and Items. If a key
        // is missing or no entry has that title, rows stays empty, which the check of the sizes
        // below counts as a mismatch.
        for (const QVariant& menu : (*description)[QStringLiteral("Main Menu")].toMap()[QStringLiteral("Items")].toList())
            if (menu.toMap()[QStringLiteral("Title")] == QStringLiteral("File"))
                rows = menu.toMap()[QStringLiteral("Submenu")].toMap()[QStringLiteral("Items")].toList();
        if (!openFileMenu()) return false;
        shot(QString::fromLatin1(step));
        if (!MVAppController::sharedInstance()->isPresentingMenu()) return fail("the open File menu is not reported");
        // Rows and enabled states are read while the menu is open. Once it hides, rows that can
        // run are enabled again to keep their shortcuts alive, and the states would no longer be
        // the model's.
        const QList<QAction*> actions = mainView_.fileMenu()->actions();
        bool same = actions.size() == rows.size() && !rows.isEmpty();
        QStringList shownEnabled;
        // The sizes were compared first, so rows[index] is within range, and the loop ends at the
        // first row that differs.
        for (qsizetype index = 0; same && index < actions.size(); ++index) {
            const QVariantMap row = rows[index].toMap();
            // Of a separator just its kind is compared, as it has no title to check.
            same = actions[index]->isSeparator() == row[QStringLiteral("Separator")].toBool() &&
                   (actions[index]->isSeparator() || actions[index]->text() == row[QStringLiteral("Title")].toString());
            if (!actions[index]->isSeparator() && actions[index]->isEnabled()) shownEnabled.append(actions[index]->text());
        }
        // The menu is closed before the verdicts on its rows, so a passing step hands the next one
        // a window without an open menu.
        closeMenu();
        if (MVAppController::sharedInstance()->isPresentingMenu()) return fail("the closed File menu is still reported");
        if (!same) return fail(QStringLiteral("%1: the File menu's rows are not the description's").arg(step));
        if (shownEnabled != enabled)
            return fail(QStringLiteral("%1: enabled rows %2").arg(step, shownEnabled.join(QStringLiteral(", "))));
        return true;
    }

    bool choose(const QString& title) { return choose(QStringLiteral("File"), {}, title); }

    // Opens the bar's menu, moves onto the row of the submenu (when named) and clicks the row titled so.
    bool choose(const QString& menuTitle, const QString& submenuTitle, const QString& title, const QString& step = {}) {
        if (!openMenu(menuTitle)) return false;
        QMenu* top = barMenu(menuTitle);
        QMenu* menu = top;
        // The row titled so, else the one the menu retitled after it ("Undo" reads "Undo Add Layer").
        const auto row = [](QMenu* in, const QString& text) -> QAction* {
            // An exact title wins over a longer one: "Save" finds the row Save although "Save
            // As..." would match in the second pass. The space in the second pass keeps "Gaussian
            // Blur" from matching "Gaussian Blur...", while "Undo" still finds "Undo Add Layer".
            for (QAction* action : in->actions())
                if (action->text() == text) return action;
            for (QAction* action : in->actions())
                if (action->text().startsWith(text + QLatin1Char(' '))) return action;
            return nullptr;
        };
        if (!submenuTitle.isEmpty()) {
            QAction* opener = row(top, submenuTitle);
            if (!opener || !opener->menu()) return fail("no submenu " + submenuTitle + " in " + menuTitle);
            QTest::mouseMove(top, top->actionGeometry(opener).center());
            menu = opener->menu();
            // A pointer left on that row by an earlier choice sends no move:
            // the row is then opened from the keyboard, as the highlighted row.
            int turns = 0;
            // Ends when the submenu shows or after 21 looks without it, so a submenu that stays
            // closed leads on to the keyboard and not to a failure.
            if (!runEventsUntil([&] { return menu->isVisible() || ++turns > 20; })) return fail(submenuTitle + " did not open");
            if (!menu->isVisible()) {
                // The Right key acts on the highlighted row, so the opener is highlighted first.
                top->setActiveAction(opener);
                QTest::keyClick(top, Qt::Key_Right);
            }
            if (!runEventsUntil([&] { return menu->isVisible(); })) return fail(submenuTitle + " did not open");
            drawn();
        }
        QAction* action = row(menu, title);
        if (!action) return fail("no " + title + " in " + menuTitle);
        // Asked while the menu is open, when the row shows what the model allows at this moment.
        if (!action->isEnabled()) return fail(title + " is disabled");
        if (!step.isEmpty()) {
            // The pointer rests on the row first, so the shot shows it highlighted.
            QTest::mouseMove(menu, menu->actionGeometry(action).center());
            drawn();
            shot(step);
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Waits for the bar's menu, which closes together with its submenu. This proves that the
        // click was taken, not that the item's work is done; callers wait for the effect they
        // expect.
        return runEventsUntil([&] { return !top->isVisible(); }) || fail("the " + menuTitle + " menu stays");
    }

    // Image > Flip Horizontal mirrors the composite; View > Zoom To Fit fits the
    // zoomed-in canvas again; File > Information names the document.
    bool imageViewAndInformation() {
        const auto image = controller()->activeKivImage();
        const auto canvas = controller()->activeCanvas();
        if (!image || !canvas) return fail("no image on the canvas");
        // A black quarter at the left, so that the mirror shows.
        image->selectable()->selectRectangle(CGRectMake(0, 0, image->size().width / 4, image->size().height));
        image->editFillWithBlack();
        // The selection goes before the first composite is taken, so the flip and the steps after
        // it work on the whole image.
        image->selectable()->deselect();
        // Both composites are brought to one format, so that the comparison below is about pixels
        // and not about how they are stored.
        const QImage before = image->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_RGBA8888);
        if (!choose(QStringLiteral("Image"), QStringLiteral("Flip/Rotate Image"), QStringLiteral("Flip Horizontal"),
                    QStringLiteral("05-image-flip-horizontal")))
            return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the flip did not end");
        const QImage after = image->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_RGBA8888);
        // The arguments mirror left to right and not top to bottom. A flip moves pixels without
        // computing new ones, so the match has to be exact.
        if (after != before.mirrored(true, false)) return fail("Image > Flip Horizontal did not mirror the composite");
        drawn();
        shot(QStringLiteral("06-flipped"));

        // The zoom of the canvas on the view.
        const auto scale = [this] {
            const MVDocumentCanvas* shown = mainView_.shownCanvas();
            return shown && shown->touchController() ? double(shown->touchController()->canvasScale()) : 0.0;
        };
        // The fitted scale depends on the size of the window and the image, so it is measured here
        // and used as the target, not written down as a number.
        canvas->scaleToFit();
        drawn();
        const double fitted = scale();
        // Doubling moves the canvas well away from the fitted scale. Without it Zoom To Fit could
        // do nothing and still pass.
        canvas->scaleTo(static_cast<float>(fitted * 2));
        if (!runEventsUntil([&] { return std::abs(scale() - fitted) > 1e-3 && idle(); }))
            return fail("the canvas did not zoom in");
        if (!choose(QStringLiteral("View"), {}, QStringLiteral("Zoom To Fit"))) return false;
        if (!runEventsUntil([&] { return std::abs(scale() - fitted) < 1e-3 && idle(); }))
            return fail(QStringLiteral("View > Zoom To Fit left the scale at %1, not %2").arg(scale()).arg(fitted));
        drawn();
        shot(QStringLiteral("07-zoomed-to-fit"));

        if (!choose(QStringLiteral("File"), {}, QStringLiteral("Information"))) return false;
        // The wait is for a list of exactly this one title, which is why front() below has an
        // alert to return.
        if (!runEventsUntil([&] { return alertTitles() == QStringList{QStringLiteral("Name: Sketch")}; }))
            return fail("no \"Name: Sketch\" after File > Information: " + alertTitles().join(", "));
        MVProgressAlert* alert = MVAppController::sharedInstance()->progressAlerts().front();
        const QString size = QStringLiteral("Size: %1 x %2 px\n").arg(image->size().width).arg(image->size().height);
        if (!alert->message().startsWith(size)) return fail("the information says " + alert->message());
        drawn();
        shot(QStringLiteral("08-information"));
        // The alert must go before the next step, because openMenu() does not open a menu while
        // one is visible.
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        return runEventsUntil([&] { return alertTitles().isEmpty(); }) || fail("the information alert stays");
    }

    // Filters > Blurs > Gaussian Blur... shows its panel in the bottom dock over
    // the canvas; the panel's Cancel ends the edit and takes the dock away.
    // File > Export..., PNG, Next, Send To into a folder: the file there is the
    // composite (within 1 of 255, the composite being read back another way).
    bool exportAndSendTo() {
        const auto image = controller()->activeKivImage();
        if (!image) return fail("no image to export");
        // Taken before the export starts and in the format the sent file is converted to below, so
        // qRed and its fellows read both pictures alike.
        const QImage composite = image->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_ARGB32);
        if (!choose(QStringLiteral("Export..."))) return false;
        // The screen may be deleted once the file is sent. The guarded pointer turns null then,
        // and the last wait accepts that as well as a hidden screen.
        QPointer<MVExportViewController> exporter;
        if (!runEventsUntil([&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = dynamic_cast<MVExportViewController*>(widget); shown && shown->isVisible())
                        exporter = shown;
                return exporter && exporter->formatArray().size() == 6;
            }))
            return fail("File > Export... showed no formats");
        // The format's value in the enumeration is used as its row in the list.
        QListWidget* list = exporter->formatCollectionView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(MVExportViewController::PNG)).center());
        if (!runEventsUntil([&] { return exporter->doneButton()->isEnabled(); })) return fail("PNG was not written");
        QTest::mouseClick(exporter->doneButton(), Qt::LeftButton);
        MVShareViewController* share = exporter->shareViewController();
        if (!share || !runEventsUntil([&] { return share->isVisible(); })) return fail("Next showed no share step");
        exporter->grab().save(folder_.filePath(QStringLiteral("12-export-share") + WindowSuffix));
        QTest::mouseClick(share->sendToButton(), Qt::LeftButton);
        // The dialog is asked for directly after the click, without a wait, so Send To must have
        // created it by the time the click returns.
        QFileDialog* picker = share->sendToActivity() ? share->sendToActivity()->documentPicker() : nullptr;
        if (!picker) return fail("Send To showed no save dialog");
        const QString sent = home_.filePath(QStringLiteral("sent/Sketch.png"));
        if (!home_.mkpath(QStringLiteral("sent"))) return fail("no folder to send to");
        picker->selectFile(sent);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own accept runs with the file selected above.
        static_cast<QDialog*>(picker)->accept();
        if (!runEventsUntil([&] { return QFile::exists(sent); })) return fail("Send To did not put the file in the folder");
        if (!runEventsUntil([&] { return !exporter || !exporter->isVisible(); }))
            return fail("the export screen stays after Send To");
        // A file that cannot be read as a picture gives a null image, which the comparison of
        // sizes then reports.
        const QImage copy = QImage(sent).convertToFormat(QImage::Format_ARGB32);
        if (copy.size() != composite.size()) return fail("the file sent is not the composite's size");
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb a = copy.pixel(x, y), e = composite.pixel(x, y);
                // The colours may be one level apart, but alpha has to be equal.
                if (std::abs(qRed(a) - qRed(e)) > 1 || std::abs(qGreen(a) - qGreen(e)) > 1 ||
                    std::abs(qBlue(a) - qBlue(e)) > 1 || qAlpha(a) != qAlpha(e))
                    return fail(QStringLiteral("the file sent differs from the composite at %1, %2").arg(x).arg(y));
            }
        return true;
    }

    // Select > All, Select > Invert and Layer > Add Empty Layer, then Edit >
    // Undo twice, all through the bar: the layer goes, then everything is
    // selected again; Select > Deselect leaves nothing selected for what follows.
    bool selectAndLayerMenus() {
        const auto image = controller()->activeKivImage();
        if (!image || !image->select() || !image->selectable()) return fail("no image to select in");
        // A share from 0 to 1 despite its name: everything selected is 1.0.
        const auto selected = [&] { return image->selectable()->percentOfSelectedPixels(); };
        const std::size_t layers = image->allLayers().size();
        if (!choose(QStringLiteral("Select"), {}, QStringLiteral("All"))) return false;
        if (!runEventsUntil([&] { return selected() == 1.0f && idle(); })) return fail("Select > All did not select everything");
        if (!choose(QStringLiteral("Select"), {}, QStringLiteral("Invert"), QStringLiteral("15-select-invert"))) return false;
        // The inverse of everything is nothing, so the selection itself must be gone.
        if (!runEventsUntil([&] { return !image->select()->hasSelection() && idle(); }))
            return fail("Select > Invert of everything left something selected");
        if (!choose(QStringLiteral("Layer"), {}, QStringLiteral("Add Empty Layer"), QStringLiteral("16-add-empty-layer")))
            return false;
        if (!runEventsUntil([&] { return image->allLayers().size() == layers + 1 && idle(); }))
            return fail("Layer > Add Empty Layer added no layer");
        // Three commands have run since the step began: All, Invert and Add Empty Layer. The first
        // Undo takes back the layer and the second the inversion, which leaves the selection made
        // by All. The row's title carries the command's name by now, so choose() finds it by its
        // second pass.
        if (!choose(QStringLiteral("Edit"), {}, QStringLiteral("Undo"), QStringLiteral("17-undo-add-layer"))) return false;
        if (!runEventsUntil([&] { return image->allLayers().size() == layers && idle(); }))
            return fail("the first Undo did not take the new layer away");
        if (!choose(QStringLiteral("Edit"), {}, QStringLiteral("Undo"))) return false;
        if (!runEventsUntil([&] { return selected() == 1.0f && idle(); }))
            return fail("the second Undo did not give back the selection of everything");
        drawn();
        shot(QStringLiteral("18-undone-twice"));
        if (!choose(QStringLiteral("Select"), {}, QStringLiteral("Deselect"))) return false;
        return runEventsUntil([&] { return !image->select()->hasSelection() && idle(); }) ||
               fail("Select > Deselect left a selection");
    }

    // Opens Gaussian Blur from the menu, checks that its panel lies along the bottom of the
    // canvas, and cancels. Cancel has to end the edit as well as hide the dock. The blur itself is
    // applied in gaussianBlurWithOk().
    bool filterInTheDock() {
        if (!choose(QStringLiteral("Filters"), QStringLiteral("Blurs"), QStringLiteral("Gaussian Blur..."))) return false;
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!dock) return fail("the window has no bottom dock");
        if (!runEventsUntil([&] { return dock->isVisible() && dock->filterPanel() && idle(); }))
            return fail("Gaussian Blur... showed no panel in the dock");
        const QRect canvas = window_.canvasView()->geometry();
        // geometry() is relative to the parent widget, so this comparison takes the dock and the
        // canvas to be laid out in the same parent.
        if (dock->geometry().bottom() != canvas.bottom() || dock->width() != canvas.width())
            return fail("the dock does not lie along the bottom of the canvas");
        drawn();
        shot(QStringLiteral("09-filter-dock"));
        QTest::mouseClick(dock->filterPanel()->cancelButton(), Qt::LeftButton);
        return runEventsUntil([&] { return !dock->isVisible() && !KivFilterEdit::shared().isFiltering() && idle(); }) ||
               fail("Cancel left the filter running or the dock shown");
    }

    // Fills the active raster layer with every level of the three colours; false off a raster layer.
    static bool fillActiveLayer(KivImage3& image) {
        // A cast to null covers both no active layer and a layer of another kind.
        const auto layer = std::dynamic_pointer_cast<KivLayer3>(image.layerTypeActiveLayer());
        if (!layer) return false;
        const int width = int(image.size().width), height = int(image.size().height);
        std::vector<uint8_t> bytes;
        // Red follows x, green follows y and blue their sum, each wrapping at 256: the pixel at
        // 300, 10 is 44, 10, 54, opaque. Neighbours differ, so a picture shifted by a pixel shows
        // up in the comparisons.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes.insert(bytes.end(), {uint8_t(x % 256), uint8_t(y % 256), uint8_t((x + y) % 256), 255});
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8,
                                                              CGSizeMake(width, height), int64_t(width) * 4, 4,
                                                              CGPointMake(0, 0));
        // The bytes were written straight into the buffer, so what is derived from them is brought
        // up to date by hand: the content bounds, the smaller levels, the layer's change notice
        // and the image's graph. Left out, a composite could still be drawn from the old pixels.
        layer->invalidateContentBounds();
        layer->dirtyAllMipmapNodes();
        layer->changed();
        image.invalidateGraph();
        return true;
    }

    // The part of a picture the blur of radius 5 is compared on, far enough
    // from its edges for the blur there to read nothing beyond the crop.
    static constexpr int BlurMargin = 24;
    // A margin of 24 on both sides makes the crop 144 by 128 from 40, 30; the part compared is the
    // inner 96 by 80, from 64, 54. The image must reach at least 184 by 158 for the crop to lie
    // inside it.
    static QRect blurCrop() { return QRect(40, 30, 96 + 2 * BlurMargin, 80 + 2 * BlurMargin); }
    // Takes the margin off again. The reference sees just the crop, so near its edge it lacks the
    // neighbours the program's blur had, and those pixels cannot be compared.
    static QImage blurInterior(const QImage& cropped) {
        return cropped.copy(BlurMargin, BlurMargin, cropped.width() - 2 * BlurMargin, cropped.height() - 2 * BlurMargin);
    }

    // The blur of radius 5 of a straight RGBA picture, worked out on its own.
    static QImage blurredByFive(const QImage& source) {
        const auto bytes = blurReference(
            [&](int x, int y) {
                // Bytes are read in the order red, green, blue, alpha, so the source must be
                // RGBA8888.
                const uint8_t* p = source.constScanLine(y) + std::size_t(x) * 4;
                return Pixel{p[0], p[1], p[2], p[3]};
            },
            source.width(), source.height(), 5.0f);
        QImage expected(source.size(), QImage::Format_RGBA8888);
        // Copied row by row, so that the packed bytes land correctly whatever the length of the
        // image's own rows.
        for (int y = 0; y < source.height(); ++y)
            std::copy_n(bytes.data() + std::size_t(y) * std::size_t(source.width()) * 4, source.width() * 4,
                        expected.scanLine(y));
        return expected;
    }

    // Filters > Blurs > Gaussian Blur..., radius 5 typed in the panel, Ok: the
    // progress alert shows and goes and the layer is the blur worked out on its
    // own within 1/255; Edit > Undo gives the layer back byte for byte; the
    // Filters menu's first row now reads "Gaussian Blur" and blurs again
    // without showing the dock.
    bool gaussianBlurWithOk() {
        const auto image = controller()->activeKivImage();
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!image || !dock || !fillActiveLayer(*image)) return fail("no raster layer to blur");
        // Kept whole, for the later check that Undo restores the layer, while the blur is worked
        // out on the crop alone.
        const QImage before = activeLayerPicture();
        const QImage expected = blurInterior(blurredByFive(before.copy(blurCrop())));
        // Reads the layer anew at each call, so the same check serves after Ok and after Apply
        // Last Filter.
        const auto blurredNow = [&] { return blurInterior(activeLayerPicture().copy(blurCrop())); };
        if (!choose(QStringLiteral("Filters"), QStringLiteral("Blurs"), QStringLiteral("Gaussian Blur..."))) return false;
        if (!runEventsUntil([&] { return dock->isVisible() && dock->filterPanel() && idle(); }))
            return fail("Gaussian Blur... showed no panel");
        QDoubleSpinBox* radius = dock->filterPanel()->radiusSpinBox();
        if (!radius) return fail("the blur panel has no radius");
        radius->setFocus();
        // The old value is selected so that typing replaces it and does not add digits to it.
        // Return then commits the text.
        radius->selectAll();
        QTest::keyClicks(radius, QStringLiteral("5"));
        QTest::keyClick(radius, Qt::Key_Return);
        // Read back because the box may round or limit what is typed, and the reference is worked
        // out for exactly 5.
        if (std::abs(radius->value() - 5.0) > 1e-9) return fail("the radius typed is not 5");
        drawn();
        shot(QStringLiteral("19-gaussian-blur-panel"));
        QTest::mouseClick(dock->filterPanel()->okButton(), Qt::LeftButton);
        bool alertSeen = false;
        // Once seen, the alert counts as seen even if it has gone by the next look. The wait also
        // ends when the filter is over, so a blur that showed no alert is reported at once and not
        // after the full waiting time.
        if (!runEventsUntil([&] {
                alertSeen = alertSeen || alertTitles().contains(QStringLiteral("Processing..."));
                return alertSeen || !KivFilterEdit::shared().isFiltering();
            }) ||
            !alertSeen)
            return fail("Ok showed no \"Processing...\" alert");
        shot(QStringLiteral("20-gaussian-blur-processing"));
        if (!runEventsUntil([&] { return !KivFilterEdit::shared().isFiltering() && alertTitles().isEmpty() && idle(); }))
            return fail("the blur did not end or its alert stays");
        if (dock->isVisible()) return fail("the dock stays after Ok");
        if (const int off = largestDifference(blurredNow(), expected); off > 1)
            return fail(QStringLiteral("the blurred layer is %1 levels off the blur worked out on its own").arg(off));
        if (!choose(QStringLiteral("Edit"), {}, QStringLiteral("Undo"))) return false;
        // An equal picture, not a near one: Undo has to bring back the stored pixels.
        if (!runEventsUntil([&] { return activeLayerPicture() == before && idle(); }))
            return fail("Undo did not give the layer back byte for byte");
        if (!choose(QStringLiteral("Filters"), {}, QStringLiteral("Gaussian Blur"), QStringLiteral("21-apply-last-filter")))
            return false;
        if (!runEventsUntil([&] { return !KivFilterEdit::shared().isFiltering() && alertTitles().isEmpty() && idle(); }))
            return fail("Apply Last Filter did not end");
        if (dock->isVisible()) return fail("Apply Last Filter showed the dock");
        // The same expected picture serves because Undo restored the layer first; a blur of the
        // already blurred layer would be softer than the reference.
        if (const int off = largestDifference(blurredNow(), expected); off > 1)
            return fail(QStringLiteral("Apply Last Filter is %1 levels off the blur of radius 5").arg(off));
        return true;
    }

    // Types into a spin box of the dock's adjustment panel as a user does.
    bool typeInPanel(MVBigDockRootController* dock, const QString& key, const QString& text) {
        // A missing dock, a missing panel and an unknown key all arrive as a null box and end in
        // the one failure below.
        MVBigDockAdjustmentController* panel = dock ? dock->adjustmentPanel() : nullptr;
        QDoubleSpinBox* box = panel ? panel->spinBoxForKey(key) : nullptr;
        if (!box) return fail("the panel has no " + key);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    }

    // The active layer's own pixels, straight RGBA.
    static QImage activeLayerPicture() {
        // Null when there is no image or the active layer is not a raster layer. Level 1 is the
        // buffer fillActiveLayer() writes at the image's full size, so what is read here can be
        // compared with it pixel for pixel.
        const auto image = controller()->activeKivImage();
        const auto layer = image ? std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer()) : nullptr;
        if (!layer || !layer->contentBuffer()) return {};
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // Adjust > Levels, gamma typed 2, Ok: the layer is the formula's within
    // 1/255 and Undo gives it back; Adjustment Layer > Add Levels with
    // gamma 2, Ok: one step, the composite is the formula's and stays so
    // after saving and opening again; Adjust > Invert applies at once.
    bool adjustmentsInTheDock(const QString& sketch) {
        // Not const, because the document is closed and opened again below and the new image takes
        // its place.
        auto image = controller()->activeKivImage();
        auto* dock = childOfKind<MVBigDockRootController>(&window_, QStringLiteral("bigDock"));
        if (!image || !dock) return fail("no image or no dock");
        // Every level of the three colours on the active layer, so that gamma shows everywhere.
        if (!fillActiveLayer(*image)) return fail("the active layer is not a raster layer");
        const QImage layerBefore = activeLayerPicture();
        if (layerBefore.isNull()) return fail("the active layer is not a raster layer");
        if (!choose(QStringLiteral("Adjust"), {}, QStringLiteral("Levels"))) return false;
        if (!runEventsUntil([&] { return dock->isVisible() && dock->adjustmentPanel() && idle(); }))
            return fail("Adjust > Levels showed no panel in the dock");
        if (!typeInPanel(dock, QStringLiteral("gamma"), QStringLiteral("2"))) return false;
        drawn();
        shot(QStringLiteral("10-levels-dock"));
        QTest::mouseClick(dock->adjustmentPanel()->okButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !KivAdjustmentEdit::shared().isQuickAdjusting() && !dock->isVisible() && idle(); }))
            return fail("Ok left the Levels edit running or the dock shown");
        // Levels from this row changes the layer's own pixels, so the layer is compared here; the
        // adjustment layer further down is judged by the composite.
        if (const int off = largestDifference(activeLayerPicture(), withGammaTwo(layerBefore)); off > 1)
            return fail(QStringLiteral("the layer after Levels is %1 levels off the formula").arg(off));
        // Undo as the window's undo button does it.
        MVAppController::sharedInstance()->undoButtonTapped();
        // Back to the exact pixels, so the second half starts from the layer as it was filled.
        if (!runEventsUntil([&] { return idle(); }) || activeLayerPicture() != layerBefore)
            return fail("Undo did not give the layer back byte for byte");

        const QImage compositeBefore = image->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_RGBA8888);
        // Counted before the layer is added. Creating it and typing its gamma must together add
        // one step, so that a single Undo would take both back.
        const std::size_t steps = image->undoManager()->undoCount();
        if (!choose(QStringLiteral("Adjust"), QStringLiteral("Adjustment Layer"), QStringLiteral("Add Levels"))) return false;
        if (!runEventsUntil([&] { return dock->isVisible() && dock->adjustmentPanel() && idle(); }))
            return fail("Add Levels showed no panel in the dock");
        if (!typeInPanel(dock, QStringLiteral("gamma"), QStringLiteral("2"))) return false;
        drawn();
        shot(QStringLiteral("11-levels-layer-dock"));
        QTest::mouseClick(dock->adjustmentPanel()->okButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !KivAdjustmentEdit::shared().isLayerAdjusting() && !dock->isVisible() && idle(); }))
            return fail("Ok left the layer edit running or the dock shown");
        if (image->undoManager()->undoCount() != steps + 1) return fail("Add Levels took more or less than one step");
        const QImage expected = withGammaTwo(compositeBefore);
        // Asks the controller for the active image at each call, so it also works on the reopened
        // document. The size comes from the captured variable, which is replaced before the call
        // after reopening.
        const auto composite = [&] {
            return controller()->activeKivImage()->getOSImageWithMaxSize(image->size(), 1).convertToFormat(QImage::Format_RGBA8888);
        };
        if (const int off = largestDifference(composite(), expected); off > 1)
            return fail(QStringLiteral("the composite under a Levels layer is %1 levels off the formula").arg(off));
        // Saved before the close, so that the reopened file must hold the Levels layer for the
        // composite to match.
        if (!save("Saving \"Sketch.morvessan\"...", "12-saving-levels-layer")) return false;
        if (!runEventsUntil([&] { return alertTitles().isEmpty() && idle(); })) return fail("an alert stays after saving");
        if (!choose(QStringLiteral("Close"))) return false;
        // Waits for an empty list of documents. Otherwise the old Sketch could still be active and
        // would satisfy the wait for the reopened one.
        if (!runEventsUntil([&] { return controller()->mvDocuments().empty() && idle(); })) return fail("Close did not close");
        mainView_.openDocumentAtURL(QUrl::fromLocalFile(sketch));
        if (!runEventsUntil([&] { return activeFile() == QFileInfo(sketch) && mainView_.shownCanvas() && idle(); }))
            return fail("Sketch did not open again");
        image = controller()->activeKivImage();
        if (const int off = largestDifference(composite(), expected); off > 1)
            return fail(QStringLiteral("the reopened composite is %1 levels off the formula").arg(off));
        drawn();
        shot(QStringLiteral("13-levels-layer-reopened"));

        // Invert on the raster layer below: no panel, one step.
        for (const auto& layer : image->allLayers())
            if (std::dynamic_pointer_cast<KivLayer3>(layer)) image->activateMerger(layer);
        // Taken after the raster layer was made active, since Invert works on the active layer and
        // the Levels layer has no pixels of this kind to compare.
        const QImage toInvert = activeLayerPicture();
        if (!choose(QStringLiteral("Adjust"), {}, QStringLiteral("Invert"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("Invert did not end");
        if (dock->isVisible()) return fail("Invert showed a panel");
        QImage inverted = toInvert;
        // InvertRgb leaves alpha alone. Inversion is 255 minus the level, with nothing to round,
        // so the layer must match exactly.
        inverted.invertPixels(QImage::InvertRgb);
        if (activeLayerPicture() != inverted) return fail("Adjust > Invert did not invert the layer");
        drawn();
        shot(QStringLiteral("14-inverted"));
        return true;
    }

    // File > Save on a changed document: the progress alert shows, and the package is written.
    bool save(const QString& progressTitle, const QString& step) {
        const auto document = controller()->activeMVDocument();
        const QString package = document->fileURL().toLocalFile();
        // Noted before the save, so that the check at the end can tell a package written now from
        // one left by an earlier save.
        const QDateTime before = newestWrite(package);
        // Marks the document changed without an edit, so there is something to save and the pixels
        // stay the same.
        document->updateChangeCount(Document::ChangeDone);
        if (!choose(QStringLiteral("Save"))) return false;
        // Stops on the alert or on a finished save, whichever is seen first. The second look tells
        // them apart, so a save that ended without the alert is a failure.
        if (!runEventsUntil([&] { return alertTitles().contains(progressTitle) || !document->hasUnsavedChanges(); }) ||
            !alertTitles().contains(progressTitle))
            return fail("no progress alert \"" + progressTitle + "\" but: " + alertTitles().join(", "));
        drawn();
        shot(step);
        if (!runEventsUntil([&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0; }))
            return fail("File > Save did not save");
        // The newest file must be later than before; an equal time counts as nothing written.
        return newestWrite(package) > before || fail("File > Save wrote nothing into " + package);
    }

    // Expects run() to have made the active document's folder read-only. The save has to end in an
    // error alert with a text and leave the document marked as changed, so that the user's work is
    // not taken for saved.
    bool saveIntoReadOnlyFolder() {
        const auto document = controller()->activeMVDocument();
        document->updateChangeCount(Document::ChangeDone);
        if (!choose(QStringLiteral("Save"))) return false;
        // The list must hold the error alone, so the progress alert of the save has to be gone as
        // well.
        if (!runEventsUntil([&] { return alertTitles() == QStringList{QStringLiteral("Document Error")}; }))
            return fail("no \"Document Error\" after saving into a read-only folder: " + alertTitles().join(", "));
        drawn();
        shot(QStringLiteral("04-document-error"));
        MVProgressAlert* alert = MVAppController::sharedInstance()->progressAlerts().front();
        if (alert->message().isEmpty()) return fail("the error says nothing");
        if (!document->hasUnsavedChanges()) return fail("the failed save counts as saved");
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        return runEventsUntil([&] { return alertTitles().isEmpty(); }) || fail("the error alert stays");
    }

    // The last step, since the window the others work on is hidden after it.
    bool quit() {
        window_.close();
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("closing the window did not quit");
    }

    // The screen at this step, kept beside the test's log.
    void shot(const QString& step) { saveScreen(window_, folder_.filePath(step + WindowSuffix)); }

    // Returns false in every case, so a caller can write "condition || fail(...)" and the message
    // is built just when the condition does not hold. The log is written first, then the screen is
    // kept under one fixed name.
    bool fail(const QString& what) {
        logFailure(folder_.filePath(Log), window_, what);
        shot(QStringLiteral("failed"));
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    // Takes the shots and the log.
    QDir folder_;
    // The user's home folder as the process sees it at construction. The documents and the sent
    // picture are written below it.
    QDir home_;
};

}  // namespace

// Runs the program with the script above and returns what driveProgram() makes of it. The order
// matters: the power to write anywhere is dropped for the calling thread, and threads started
// later inherit that, so it has to happen before the program starts. The folder is captured by
// reference and lives until driveProgram() returns.
int drive(int argc, char** argv) {
    giveUpWritingAnywhere();
    const QDir folder(qEnvironmentVariable(FolderVariable));
    return driveProgram(argc, argv, [&folder](MainWindow& window, MVMainViewController& mainView) {
        return Run(window, mainView, folder).run();
    });
}

}  // namespace menuwindow
