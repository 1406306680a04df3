// File > Open in the real window, as a new painter uses it: a picture whose
// path is typed becomes a new document named after it with its pixels, a saved
// document (a folder on the disk) is offered as a document and opens with a
// double-click, a picture handed over as by a second start opens after the
// dialog has been used, and a damaged PNG, an empty PSD file and a text file
// are each refused with an alert that names the file and says what is wrong.
// While a saved document's layers are read its package's picture stands in for
// it on the canvas, the real picture replaces it once the open ends, a package
// whose pictures are damaged opens without one, and a read that fails leaves
// neither a stand-in nor a document behind.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/EventLoopInput.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ShownAlert.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentKivImage.h"
#include "app/documents/MVDocumentPackage.h"
#include "app/mainview/MVDocumentStandIn.h"
#include "app/canvas/CanvasView.h"
#include "foundation/MVDocumentError.h"
#include "app/mainview/MVOpenDocumentDialog.h"
#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/document/KivImage3.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace endtoend {
namespace {

// Walks the real window through one chain of opens, from a typed picture to three refused files,
// and ends by quitting. Each step waits on the event loop for its result and returns false on
// failure, which ends the run there. The order matters: makeFiles writes what later steps open,
// and openWithStandIn makes and closes the document whose package the next two steps damage and
// repaint. The test at the end passes when its phase reports status 0, and prints the log
// otherwise.
constexpr int PictureWidth = 48, PictureHeight = 32;

// Steps report through the inherited fail, which logs the reason, takes a screenshot and answers
// false, so a step can end with "return fail(...)" or "wait || fail(...)". A new step should leave
// the program idle with no alert or dialog up, because the next one starts by clicking the menu
// bar.
class OpenRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument() || !makeFiles()) return false;

        // A picture by its typed path.
        if (!typeIntoOpenDialog(pictures_.filePath(QStringLiteral("Sunset.png")))) return false;
        // The name alone could match while the open is still finishing, so the wait also asks for
        // an idle program before pixels are compared.
        if (!runEventsUntil([&] { return activeNamed(QStringLiteral("Sunset")) && idle(); }))
            return fail("the typed PNG did not open as the document Sunset");
        // This has to come before the next open: image() follows the active document, which will
        // be Handed a few lines down.
        if (!hasPicturePixels()) return false;
        shot(QStringLiteral("01-picture"));

        // A second start hands a picture over: it opens after the dialog's use.
        if (!MVInstanceChannel::handOver({pictures_.filePath(QStringLiteral("Handed.png"))},
                                         MVInstanceChannel::defaultSocketPath()))
            return fail("nothing listened for a second start");
        // A successful handOver does not mean the picture is open yet. That happens in later turns
        // of the event loop, so the active document's name is what tells.
        if (!runEventsUntil([&] { return activeNamed(QStringLiteral("Handed")) && idle(); }))
            return fail("the handed-over picture did not open");

        // A saved document is a document in the dialog and a double-click opens it.
        if (!openDocumentByDoubleClick()) return false;

        // The package's picture stands in for the document while its layers are read.
        if (!openWithStandIn()) return false;
        // Both this step and the next reopen the document that openWithStandIn made, so they
        // cannot run before it or without it.
        if (!openWithDamagedPictures()) return false;
        if (!failedOpenLeavesNothing()) return false;

        // Files it cannot open, each said by name.
        const struct {
            QString name;
            QString says;
        } refused[] = {{QStringLiteral("Broken.png"), QStringLiteral("The file is damaged: it cannot be read as a PNG picture.")},
                       {QStringLiteral("Empty.psd"), QStringLiteral("The file is empty.")},
                       {QStringLiteral("Notes.txt"), QStringLiteral("Morvessan does not read files of this kind.")}};
        // Continues the numbering after 03-document: the three refusals are saved as 04, 05 and
        // 06. The name is built with a fixed leading 0, which suits numbers up to 9.
        int step = 4;
        for (const auto& file : refused) {
            // Counted anew for each file, before the dialog is used, so that a refusal which still
            // adds a document is caught by the comparison after the alert is gone.
            const std::size_t documents = controller()->documents().size();
            if (!typeIntoOpenDialog(pictures_.filePath(file.name))) return false;
            MVProgressAlert* alert = nullptr;
            if (!runEventsUntil([&] { return (alert = shownProgressAlert()) != nullptr; }))
                return fail(file.name + " showed no alert");
            const QString title = QStringLiteral("Cannot Open \"%1\"").arg(file.name);
            // The title must match exactly, quotes and suffix included, as in Cannot Open
            // "Broken.png". The message may carry white space at its ends.
            if (alert->title() != title || alert->message().trimmed() != file.says)
                return fail(QStringLiteral("%1 said \"%2\" / \"%3\"").arg(file.name, alert->title(), alert->message()));
            shot(QStringLiteral("0%1-refused-%2").arg(step++).arg(QFileInfo(file.name).completeBaseName()));
            QTest::mouseClick(alert->button(), Qt::LeftButton);
            if (!runEventsUntil([&] { return idle(); })) return fail("the alert stayed");
            if (controller()->documents().size() != documents) return fail(file.name + " made a document");
        }

        // The last alert may have taken the activation with it, and a shortcut such as Ctrl+Q is
        // matched only in the active window, so the key waits until the window is active again.
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active again");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }

    // Compares the name without its last suffix, so "Sunset" matches whatever suffix the new
    // document was given. With no active document the answer is false, which lets a wait call it
    // from the start.
    static bool activeNamed(const QString& name) {
        const auto active = controller()->activeMVDocument();
        return active && QFileInfo(active->fileURL().toLocalFile()).completeBaseName() == name;
    }

    // The pictures, the broken files and a saved document, closed, in "Pictures" of the home.
    bool makeFiles() {
        pictures_ = QDir(QDir::home().filePath(QStringLiteral("Pictures")));
        if (!QDir().mkpath(pictures_.absolutePath())) return fail("cannot make Pictures");
        QImage sunset(PictureWidth, PictureHeight, QImage::Format_ARGB32);
        sunset.fill(QColor(220, 40, 30));
        // Columns 0 to 23 stay red and 24 to 47 turn blue. Two halves let hasPicturePixels notice
        // a mirrored picture, which a single colour would hide.
        for (int y = 0; y < PictureHeight; ++y)
            for (int x = PictureWidth / 2; x < PictureWidth; ++x) sunset.setPixelColor(x, y, QColor(30, 60, 200));
        QImage handed(20, 20, QImage::Format_ARGB32);
        handed.fill(QColor(40, 180, 60));
        if (!sunset.save(pictures_.filePath(QStringLiteral("Sunset.png"))) ||
            !handed.save(pictures_.filePath(QStringLiteral("Handed.png"))))
            return fail("cannot write the pictures");
        // Broken.png is cut from the encoded bytes of a good picture: its first half still begins
        // as a PNG does, but the data stops early. That makes it damaged rather than of an unknown
        // kind, which is the message expected of it.
        QFile whole(pictures_.filePath(QStringLiteral("Sunset.png")));
        if (!whole.open(QIODevice::ReadOnly)) return fail("cannot read Sunset.png back");
        const QByteArray png = whole.readAll();
        const std::pair<QString, QByteArray> files[] = {{QStringLiteral("Broken.png"), png.left(png.size() / 2)},
                                                        {QStringLiteral("Empty.psd"), QByteArray()},
                                                        {QStringLiteral("Notes.txt"), QByteArray("a note\n")}};
        for (const auto& [name, bytes] : files) {
            QFile file(pictures_.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return fail("cannot write " + name);
        }
        // A document saved in Pictures and closed, as an earlier session left it.
        return makeSavedDocument(pictures_.absolutePath(), savedDocument_);
    }

    // Makes an untitled document in the folder `in`, saves it and closes it, leaving only the
    // package on the disk and its address in `url`. The three operations answer through callbacks,
    // so each is waited for before the next begins. Both documents the run reopens are made here.
    bool makeSavedDocument(const QString& in, QUrl& url) {
        const QUrl folder = QUrl::fromLocalFile(in);
        std::shared_ptr<MVDocument> made;
        bool done = false;
        controller()->openUntitledDocument({}, folder, [&](std::shared_ptr<MVDocument> document) {
            made = std::move(document);
            done = true;
        });
        // done is kept apart from made so that an open which ends without a document stops the
        // wait at once and is reported, instead of running into the time limit.
        if (!runEventsUntil([&] { return done && idle(); }) || !made) return fail("no new document in Pictures");
        url = made->fileURL();
        bool saved = false;
        made->saveToURL(url, Document::SaveForOverwriting, [&](bool) { saved = true; });
        if (!runEventsUntil([&] { return saved && idle(); })) return fail("the document in Pictures was not saved");
        bool closed = false;
        // Once true, closed stays true, even if the callback is called again with finished false.
        controller()->closeDocument(made, false, [&](bool, bool finished) { closed = closed || finished; });
        // Gives up this function's own share, so that it is not what keeps the document alive
        // while the controller is asked whether it is gone.
        made.reset();
        const QUrl closing = url;
        if (!runEventsUntil([&] { return closed && !controller()->documentForURL(closing) && idle(); }))
            return fail("the document in Pictures did not close");
        return true;
    }

    static QString quickLookPath(const QUrl& package, const QString& name) {
        return QDir(package.toLocalFile()).filePath(MVDocumentPackage::QuickLookDirectoryName + QLatin1Char('/') + name);
    }

    // The package's two pictures made one colour the document does not hold.
    bool paintQuickLook(const QUrl& package, QColor colour) {
        const QSize size = QImageReader(quickLookPath(package, MVDocumentPackage::ThumbnailFileName)).size();
        if (size.isEmpty()) return fail("the saved document has no thumbnail");
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        return (picture.save(quickLookPath(package, MVDocumentPackage::PreviewFileName)) &&
                picture.save(quickLookPath(package, MVDocumentPackage::ThumbnailFileName))) ||
               fail("cannot write the package's pictures");
    }

    // What the screen shows on the canvas view inside the document's frame,
    // below the middle, where a window manager's alert over the window is not.
    QColor canvasOnScreen() const {
        // Reads one pixel from the screen itself, not from the widget, so it sees whatever is
        // really on top there. In a view of 1000 x 700 the point is (400, 560). Without a view or
        // a screen the answer is an invalid colour.
        const CanvasView* view = window_.canvasView();
        QScreen* screen = window_.screen();
        if (!view || !screen) return {};
        const QPoint point = view->mapToGlobal(QPoint(view->width() * 2 / 5, view->height() * 4 / 5));
        return screen->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    // Allows a difference of 3 in each channel: 252 passes for 255, 251 does not. Alpha is not
    // compared.
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }

    // Opens the stand-in document by its typed name with `reader` reading its
    // layers; the open is waited for to its end.
    bool openStandInDocument(MVDocumentImage::Reader reader, bool opens) {
        // The reader is installed for the whole program, not for one open, so it is in place only
        // from the typing to the end of the wait. With `opens` true the end is this document
        // active and the program idle; with false it is an alert the user can answer, and the
        // document count must be as before.
        const std::size_t documents = controller()->documents().size();
        MVDocumentImage::setReader(std::move(reader));
        const bool typed = typeIntoOpenDialog(standInDocument_.toLocalFile());
        const bool ended = typed && runEventsUntil([&] {
            // An alert whose button has no title does not count as the end, only one that offers a
            // button to press.
            if (!opens) return shownProgressAlert() != nullptr && !shownProgressAlert()->buttonTitle().isEmpty();
            const auto active = controller()->activeMVDocument();
            return active && active->fileURL().toLocalFile() == standInDocument_.toLocalFile() && idle();
        });
        // Put back before any of the returns below: the callers' readers refer to their local
        // variables, which are gone once the caller returns, and the later opens must read
        // normally.
        MVDocumentImage::setReader(nullptr);
        if (!typed) return false;
        if (!ended) return fail(opens ? "the stand-in document did not open" : "the failed open showed no alert");
        if (!opens && controller()->documents().size() != documents) return fail("the failed open left a document");
        return true;
    }

    // Waits for the controller to forget the address as well as for the callback, since the next
    // step opens the same package and must get a fresh read, not the document already open.
    bool closeActive() {
        bool closed = false;
        controller()->closeDocument(controller()->activeMVDocument(), false,
                                    [&](bool, bool finished) { closed = closed || finished; });
        return runEventsUntil([&] { return closed && !controller()->documentForURL(standInDocument_) && idle(); }) ||
               fail("the stand-in document did not close");
    }

    // The layers read while the test looks at the screen: a slow read is one
    // whose every moment is this one.
    bool openWithStandIn() {
        const QString saved = pictures_.filePath(QStringLiteral("Saved"));
        if (!QDir().mkpath(saved)) return fail("cannot make Pictures/Saved");
        if (!makeSavedDocument(saved, standInDocument_)) return false;
        const QColor magenta(255, 0, 255);
        if (!paintQuickLook(standInDocument_, magenta)) return false;
        bool read = false, shownWhileRead = false;
        QColor seen;
        const bool opened = openStandInDocument(
            [&](const QVariantMap& dictionary, const QUrl& url, Error* error) {
                read = true;
                seen = canvasOnScreen();
                shownWhileRead = mainView_.documentStandIn() && mainView_.documentStandIn()->isVisible();
                shot(QStringLiteral("10-stand-in-while-read"));
                return MVDocumentKivImage::read(dictionary, url, error);
            },
            true);
        if (!opened) return false;
        if (!read) return fail("the stand-in document was never read");
        if (!shownWhileRead || !near(seen, magenta))
            return fail(QStringLiteral("while the layers were read the canvas showed %1, no stand-in").arg(seen.name()));
        shot(QStringLiteral("11-opened-after-stand-in"));
        if (mainView_.documentStandIn()) return fail("the stand-in stayed after the open");
        const QColor after = canvasOnScreen();
        // The document's middle pixel is compared with a screen point that lies elsewhere in the
        // frame, so this holds only while the new document is a single colour.
        const QImage picture = image()->exportOSImage().convertToFormat(QImage::Format_ARGB32);
        const QColor held = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        if (near(after, magenta) || !near(after, held))
            return fail(QStringLiteral("after the open the canvas shows %1, the document holds %2")
                            .arg(after.name(), held.name()));
        return closeActive();
    }

    bool openWithDamagedPictures() {
        // Keeps the first 64 bytes of each picture and drops the rest, so the files exist and
        // begin properly but have no complete pixels. The head has to be read before resize(0)
        // empties the file.
        for (const QString& name : {MVDocumentPackage::PreviewFileName, MVDocumentPackage::ThumbnailFileName}) {
            QFile file(quickLookPath(standInDocument_, name));
            if (!file.open(QIODevice::ReadWrite)) return fail("cannot damage " + name);
            const QByteArray head = file.read(64);
            if (!file.resize(0) || file.write(head) != head.size()) return fail("cannot damage " + name);
        }
        bool read = false, standIn = true;
        const bool opened = openStandInDocument(
            [&](const QVariantMap& dictionary, const QUrl& url, Error* error) {
                read = true;
                standIn = mainView_.documentStandIn() != nullptr;
                return MVDocumentKivImage::read(dictionary, url, error);
            },
            true);
        if (!opened) return false;
        if (!read || standIn) return fail("damaged pictures still gave a stand-in");
        if (shownProgressAlert()) return fail("damaged pictures gave an alert");
        return closeActive();
    }

    bool failedOpenLeavesNothing() {
        // Both pictures were cut by the step before, so they are painted again. This works because
        // the thumbnail's kept head still tells its size; cutting it shorter there could make this
        // call fail.
        if (!paintQuickLook(standInDocument_, QColor(0, 255, 0))) return false;
        bool standInWhileRead = false;
        const bool ended = openStandInDocument(
            [&](const QVariantMap&, const QUrl&, Error* error) -> std::shared_ptr<MVDocumentImage> {
                standInWhileRead = mainView_.documentStandIn() != nullptr;
                *error = MVDocumentError(MVDocumentErrorMissingDataFile);
                return nullptr;
            },
            false);
        if (!ended) return false;
        if (!standInWhileRead) return fail("no stand-in while the failing read ran");
        if (mainView_.documentStandIn()) return fail("the failed open left its stand-in");
        // The view under it is drawn again on the next turns.
        if (!runEventsUntil([&] { return !near(canvasOnScreen(), QColor(0, 255, 0)); }))
            return fail("the failed open left its picture on screen");
        shot(QStringLiteral("12-failed-open"));
        QTest::mouseClick(shownProgressAlert()->button(), Qt::LeftButton);
        return runEventsUntil([&] { return idle(); }) || fail("the failed open's alert stayed");
    }

    // The picture's halves, against the picture written.
    bool hasPicturePixels() {
        const QImage shown = image()->exportOSImage().convertToFormat(QImage::Format_ARGB32);
        if (shown.size() != QSize(PictureWidth, PictureHeight))
            return fail(QStringLiteral("Sunset opened as %1 x %2").arg(shown.width()).arg(shown.height()));
        // Stricter than the member of the same name, which it hides here: a difference of at most
        // 2 a channel, and the opened pixel must be opaque.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2 && a.alpha() == 255;
        };
        // Column 4 lies in the red half and column 44 in the blue one, both well away from the
        // edge at 24, so smoothing near the edge would not disturb them.
        if (!near(shown.pixelColor(4, 16), QColor(220, 40, 30)) || !near(shown.pixelColor(44, 16), QColor(30, 60, 200)))
            return fail("Sunset does not hold the picture's pixels");
        return true;
    }

    // Answers the visible dialog, or null once the failure has been logged by choose or here, so
    // callers return false without calling fail again.
    MVOpenDocumentDialog* openDialog() {
        if (!choose(QStringLiteral("File"), QStringLiteral("Open..."))) return nullptr;
        MVOpenDocumentDialog* dialog = nullptr;
        // Dialogs closed before are still there until the program's own loop deletes them.
        if (!runEventsUntil([&] {
                for (QWidget* widget : window_.findChildren<QWidget*>())
                    if (auto* shown = dynamic_cast<MVOpenDocumentDialog*>(widget); shown && shown->isVisible())
                        dialog = shown;
                return dialog != nullptr;
            })) {
            fail("File > Open... showed no dialog");
            return nullptr;
        }
        return dialog;
    }

    // File > Open..., the path typed into the name field and Return, from the event loop.
    bool typeIntoOpenDialog(const QString& path) {
        // Serves pictures and saved documents alike: a package path is split in the same way, its
        // parent folder set as the directory and its own name typed.
        MVOpenDocumentDialog* dialog = openDialog();
        if (!dialog) return false;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field) return fail("the Open dialog has no name field");
        // In the file's folder, its name typed.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        field->setFocus();
        QTest::keyClicks(field, QFileInfo(path).fileName());
        shot(QStringLiteral("typed-") + QFileInfo(path).completeBaseName());
        // The dialog may be deleted while the loop runs, which would leave a plain pointer
        // dangling. The QPointer turns null instead, and null or hidden both count as closed.
        QPointer<MVOpenDocumentDialog> shown = dialog;
        if (!deliverFromEventLoop(window_, [field] { QTest::keyClick(field, Qt::Key_Return); }))
            return fail("Return never reached the dialog");
        return runEventsUntil([&] { return !shown || !shown->isVisible(); }) || fail("the Open dialog stayed open");
    }

    bool openDocumentByDoubleClick() {
        MVOpenDocumentDialog* dialog = openDialog();
        if (!dialog) return false;
        dialog->setDirectory(pictures_.absolutePath());
        const QString path = savedDocument_.toLocalFile();
        QAbstractItemView* view = nullptr;
        QFileSystemModel* files = nullptr;
        QModelIndex row;
        // The file system model fills in the background, so the view, its model and the row are
        // looked up again on each turn. A valid index is not enough: the row must also have a
        // rectangle in the view to be clicked.
        if (!runEventsUntil([&] {
                for (const char* name : {"treeView", "listView"}) {
                    auto* candidate = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(name));
                    if (candidate && candidate->isVisible()) view = candidate;
                }
                files = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
                row = files ? files->index(path) : QModelIndex();
                return row.isValid() && !view->visualRect(row).isEmpty();
            }))
            return fail("the Open dialog does not list the saved document");
        // The package is a folder on the disk, so this is what shows that the dialog presents it
        // as a document and not as a folder to enter.
        if (files->type(row) != MVOpenDocumentDialog::DocumentKind)
            return fail("the saved document shows as \"" + files->type(row) + "\"");
        // Scrolling moves the rows, so the point to click is worked out only afterwards, from the
        // row's new rectangle.
        view->scrollTo(row);
        shot(QStringLiteral("02-document-in-dialog"));
        const QPoint point = view->visualRect(row).center();
        QWidget* viewport = view->viewport();
        if (!deliverFromEventLoop(window_, [viewport, point] {
                QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
            }))
            return fail("the double-click never reached the dialog");
        if (!runEventsUntil([&] {
                const auto active = controller()->activeMVDocument();
                // Both paths are cleaned first, because a folder's path may end in a slash:
                // "/a/b/" and "/a/b" then compare equal.
                return active && QDir::cleanPath(active->fileURL().toLocalFile()) == QDir::cleanPath(path) && idle();
            }))
            return fail("double-clicking the saved document did not open it");
        shot(QStringLiteral("03-document"));
        return true;
    }


    // Set by makeFiles, as is savedDocument_, so neither can be used before it has run.
    // standInDocument_ stays empty until openWithStandIn fills it.
    QDir pictures_;
    QUrl savedDocument_;
    QUrl standInDocument_;
};

}  // namespace

// True only when the whole chain passed, quitting included, so the window is already hidden when a
// good run returns.
bool driveOpen(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return OpenRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, FileOpenOpensPicturesAndDocumentsAndSaysByNameWhyAFileDoesNotOpen) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::OpenPhase, endtoend::FolderVariable,
                                                  endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("OpenInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
