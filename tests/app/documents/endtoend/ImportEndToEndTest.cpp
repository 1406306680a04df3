// The program started with a picture shows it as a new document; File > Open...
// on a JPEG opens a second one. Started with a layered PSD file it shows its
// layers and group. The test program is also the program: started
// with the drive variable set, it runs the real program and drives its window.
#include "tests/app/WidgetTestMain.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Also the switch between the two roles of this executable: main looks at whether it is set, drive
// reads its value as the folder that holds the input pictures and receives the log and the
// screenshot.
constexpr const char* DriveVariable = "MORVESSAN_IMPORT_DRIVE";  // the folder the run reports into
const QString Log = QStringLiteral("log.txt");
const QString Screenshot = QStringLiteral("DocumentsImportEndToEnd.window.png");
const QString PSDScreenshot = QStringLiteral("DocumentsImportEndToEnd.psd.window.png");
// The name is a signal as well: drive takes the PSD path when a file so named lies in the folder,
// so the picture test must not put one there.
const QString PSDName = QStringLiteral("Layers.psd");

class Drive {
public:
    Drive(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    // Works through the user's steps in order and stops at the first that fails, its reason
    // written to the log. The first document is kept in a variable because the JPEG becomes the
    // active one later.
    bool run(const QString& png, const QString& jpeg) {
        window_.activateWindow();
        if (!shown(png)) return fail("the picture named on the command line was not shown");
        const auto first = MVDocumentController::sharedDocumentController()->activeMVDocument();
        if (first->image()->size() != CGSizeMake(64, 48)) return fail("the picture's document has another size");
        QTest::keyClick(&window_, Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        // The dialog opens some event turns after the key press, so the condition stores the
        // pointer as it polls; once the wait succeeds, dialog is not null.
        if (!runEventsUntil([&] { return (dialog = shownDialog()) != nullptr; })) return fail("File > Open showed no dialog");
        dialog->selectFile(jpeg);
        // QFileDialog declares accept() protected while QDialog has it public; the cast makes the
        // call compile and virtual dispatch still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        if (!shown(jpeg)) return fail("the JPEG picked in File > Open was not shown");
        // Opening must add a document, not replace one: the document of the first picture has to
        // be in the controller's list still.
        const auto documents = MVDocumentController::sharedDocumentController()->mvDocuments();
        if (std::find(documents.begin(), documents.end(), first) == documents.end())
            return fail("the first picture's document went");
        keepScreenshot(Screenshot);
        return true;
    }

    // The PSD file's two layers and group are the shown document's tree.
    bool runPSD(const QString& psd) {
        window_.activateWindow();
        if (!shown(psd)) return fail("the PSD file named on the command line was not shown");
        const auto image = MVDocumentController::sharedDocumentController()->activeMVDocument()->image()->kivImage();
        if (image->size() != CGSizeMake(8, 6)) return fail("the PSD file's document has another size");
        const auto& top = image->rootLayers()->mergersArray();
        // The count is tested before top[1] is read, and a wrong count leaves group null. The
        // condition below tests group first, so it does not index a list that is too short.
        const auto group = top.size() == 2 ? std::dynamic_pointer_cast<KivLayersGroup>(top[1]) : nullptr;
        if (!group || top[0]->name() != QStringLiteral("Red") || group->name() != QStringLiteral("Group") ||
            group->numberOfMergers() != 1 || group->mergersArray()[0]->name() != QStringLiteral("Blue"))
            return fail("the PSD file's layers and group are not the document's tree");
        keepScreenshot(PSDScreenshot);
        return true;
    }

private:
    // A few more turns so that the screen shows the last repaints; the picture is only kept.
    void keepScreenshot(const QString& name) {
        // The condition counts its own calls and becomes true on the 31st, which lets up to 30
        // rounds of waiting pass first.
        int turns = 0;
        (void)runEventsUntil([&] { return ++turns > 30; });
        // Window id 0 grabs the whole screen, so that dialogs and overlaps would show too; a
        // window without a screen is rendered by itself instead.
        const QPixmap screen = window_.screen() ? window_.screen()->grabWindow(0) : window_.grab();
        (void)screen.save(folder_.filePath(name));
    }
    // The document imported from the picture is active and on the view, and nothing runs.
    bool shown(const QString& picture) {
        // An imported picture's document is named after its file with the extension exchanged:
        // Photo.jpg is awaited as Photo.morvessan.
        const QString name = QFileInfo(picture).completeBaseName() + QStringLiteral(".morvessan");
        // The conditions must hold in the same turn. A new document can be active before the
        // canvas has its image, and a step taken then would act on a window that still shows the
        // previous picture.
        return runEventsUntil([&] {
            const auto document = MVDocumentController::sharedDocumentController()->activeMVDocument();
            const MVDocumentCanvas* canvas = mainView_.shownCanvas();
            return document && document->fileURL().fileName() == name && canvas &&
                   canvas->image() == document->image()->kivImage() && programIsIdle(mainView_);
        });
    }
    // Finds the dialog among the application's top-level widgets, as the program hands out no
    // pointer to it. Hidden dialogs are passed over; the result is null while none is visible.
    static QFileDialog* shownDialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    }
    // Returns false so that a step can report and leave in one statement. The file is opened for
    // appending, and runProgram prints its text when the exit code is wrong.
    bool fail(const QString& what) {
        QFile log(folder_.filePath(Log));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&log) << what << "\n";
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

// The program side of the test. It returns 0 when the application ended with status 0 and the
// driven steps succeeded, otherwise 1, which is how the result reaches the parent process.
int drive(int argc, char** argv) {
    const QDir folder(qEnvironmentVariable(DriveVariable));
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    bool succeeded = false;
    const int status = MVApplication::run(application, [&](MainWindow& window, MVMainViewController& mainView) {
        // The zero timer puts the steps off until the event loop runs, after this callback has
        // returned. The result goes to succeeded by reference, which outlives the run; window is
        // the timer's context, so the steps are dropped if it is destroyed first.
        QTimer::singleShot(0, &window, [&window, &mainView, &succeeded, folder] {
            Drive drive(window, mainView, folder);
            succeeded = folder.exists(PSDName) ? drive.runPSD(folder.filePath(PSDName))
                                               : drive.run(folder.filePath("Gradient.png"), folder.filePath("Photo.jpg"));
            window.close();
        });
    });
    testsupport::keepGLDriversLoaded();
    return status == 0 && succeeded ? 0 : 1;
}

// Runs the program on the argument with the drive variable set to the folder;
// the run's log, empty when it succeeded.
void runProgram(const QDir& folder, const QString& argument, const QString& screenshot) {
    // A fresh home keeps the user's settings and documents out of the run, and the run's out of
    // the user's.
    const QDir home(testsupport::makeTemporaryDirectory());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(DriveVariable), folder.absolutePath());
    environment.insert(QStringLiteral("HOME"), home.absolutePath());
    // These variables would take precedence over HOME if inherited, so they are pointed into the
    // fresh home too: XDG_DATA_HOME becomes its folder xdg_data_home.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(variable).toLower()));
    testsupport::shareGLShaderCache(environment);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same executable again; with the variable set, its main goes to drive and not to
    // the tests.
    program.start(QCoreApplication::applicationFilePath(), {argument});
    // A fatal assertion leaves this function but not the test that called it; nothing may follow
    // runProgram there that relies on the program having run.
    ASSERT_TRUE(program.waitForStarted(-1));
    program.waitForFinished(-1);
    QFile log(folder.filePath(Log));
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
    // The window as it ended, kept beside the test's log.
    QFile::remove(screenshot);
    // QFile::copy does not overwrite, hence the removal before it. The target is a bare name and
    // so lands in the test's working directory.
    EXPECT_TRUE(QFile::copy(folder.filePath(screenshot), screenshot));
}

TEST(DocumentsImportEndToEnd, APictureArgumentIsShownAndFileOpenAddsAJPEG) {
    const QDir folder(testsupport::makeTemporaryDirectory());
    // Both pictures must exist before the program starts. The JPEG is not on the command line;
    // drive finds it in the folder by its fixed name Photo.jpg.
    for (const QStringList& make : {QStringList{"-size", "64x48", "gradient:red-blue", folder.filePath("Gradient.png")},
                                    QStringList{"-size", "40x30", "plasma:fractal", folder.filePath("Photo.jpg")}})
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), make), 0);
    runProgram(folder, folder.filePath("Gradient.png"), Screenshot);
}

TEST(DocumentsImportEndToEnd, ALayeredPSDArgumentIsShownWithItsLayersAndGroup) {
    const QDir folder(testsupport::makeTemporaryDirectory());
    // The writer script makes the layered file whose names and 8 x 6 size runPSD expects, so the
    // two have to change together.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QDir(testsupport::sourceDir()).filePath("tests/formats/psd/psdwriter.py"),
                                 QStringLiteral("layered"), folder.filePath(PSDName)}),
              0);
    runProgram(folder, folder.filePath(PSDName), PSDScreenshot);
}

}  // namespace

// The variable is checked before any test setup, since the child process must become the program
// and not run the tests again.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(DriveVariable)) return drive(argc, argv);
    return testsupport::runWidgetTests(argc, argv);
}
