// The brush editor bar's import entry: ABR and TPL files picked in the real
// file dialog land in the brushes library's current group through the formats
// area's readers; a file that cannot be read ends in an alert.
#include "app/controls/MVNavigationController.h"
#include "app/controls/MVTableViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "formats/adobe/OVAdobeBrushFileReader.h"
#include "tests/app/panels/presets/BrushEditorFixtures.h"

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>

namespace {

using brusheditorfixtures::BrushEditorTest;

// Adds the real file reader, brush files on disk and a shell controller to the editor's fixture.
// The editor stays a window of its own; the second window is there for the controller whose alerts
// the tests read.
class BrushEditorImportTest : public BrushEditorTest {
protected:
    void SetUp() override {
        BrushEditorTest::SetUp();
        // The reader is set on the class, not on an object, so it would outlast the test if
        // TearDown did not clear it.
        KivBrushesPresetContainer::setBrushFileReader(&OVAdobeBrushFileReader::read);
        files = QDir(installation.path()).filePath(QStringLiteral("files"));
        ASSERT_TRUE(QDir().mkpath(files));
        const QString writer =
            QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/engine/presets/brushfilewriter.py"));
        // Waits for the script to write its files into the folder. A missing python3 gives a
        // negative result, so it fails here and not later as a missing brush.
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {writer, files}), 0);
        window = new QWidget;
        window->resize(400, 300);
        app = new MVAppController(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // The controller goes before the window it was made over, and the base comes last because it
    // closes the installation.
    void TearDown() override {
        delete app;
        delete window;
        KivBrushesPresetContainer::setBrushFileReader(nullptr);
        BrushEditorTest::TearDown();
    }

    // The bar's import button pressed and the sheet's entry chosen: the file dialog it opens.
    QFileDialog* pickerFromEntry(const QString& entry) {
        auto* button = root->findChild<QToolButton*>(QStringLiteral("actionButton"));
        EXPECT_TRUE(button);
        // The ASSERT macros need a void function, so each check here is an EXPECT followed by a
        // null return, which the calling test asserts on.
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        auto* sheet = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_TRUE(sheet);
        if (!sheet) return nullptr;
        QAction* chosen = nullptr;
        for (QAction* action : sheet->actions())
            if (action->text() == entry) chosen = action;
        EXPECT_TRUE(chosen) << qPrintable(entry);
        if (!chosen) return nullptr;
        chosen->trigger();
        // Triggering the action directly leaves the menu open. It is closed by hand so that it is
        // no longer the active popup when the next entry is looked for.
        sheet->close();
        QApplication::processEvents();
        auto* page = dynamic_cast<MVTableViewController*>(root->editorNavigationController()->topViewController());
        return page ? page->documentPicker() : nullptr;
    }
    void pick(QFileDialog* picker, const QString& name) {
        picker->selectFile(QDir(files).filePath(name));
        // QFileDialog makes accept protected, so it is called through QDialog; being virtual, it
        // still runs the file dialog's own version.
        static_cast<QDialog*>(picker)->accept();
        // The import runs once its progress alert is up, and the alert goes after it.
        for (int round = 0; round < 3; ++round) {
            // 480 steps of 1/240 make 2 seconds a round, 6 in all. Going round again lets timers
            // act on what the previous round's queue and events started.
            for (int tick = 0; tick < 480; ++tick) MediaClock::advance(1.0 / 240.0);
            MainQueue::shared().drain();
            QApplication::processEvents();
        }
    }
    QStringList alertTitles() const {
        QStringList titles;
        for (const MVProgressAlert* alert : app->progressAlerts()) titles << alert->title();
        return titles;
    }

    QString files;
    // Has no parent, so TearDown deletes it.
    QWidget* window = nullptr;
    MVAppController* app = nullptr;
};

TEST_F(BrushEditorImportTest, TheBarsImportEntryTakesABRAndTPLFilesFromTheFileDialog) {
    QFileDialog* picker = pickerFromEntry(QStringLiteral("Import ABR/TPL/Morvessan"));
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    const QString filter = picker->nameFilters().join(QLatin1Char(' '));
    for (const char* extension : {"*.abr", "*.tpl", "*.morvessan_brushes"}) EXPECT_TRUE(filter.contains(extension));
    pick(picker, QStringLiteral("brushes.abr"));
    // The whole list is compared, so this also shows that the brushes the group held before are
    // gone from it. The append below must keep these three and put its two after them.
    EXPECT_EQ(presetfixtures::namesOf(*brushes()->currentGroup()),
              (QStringList{"Rough Ink", "Chalk", "Hard Round 9"}));

    picker = pickerFromEntry(QStringLiteral("Import and Append"));
    ASSERT_TRUE(picker);
    pick(picker, QStringLiteral("tools.tpl"));
    EXPECT_EQ(presetfixtures::namesOf(*brushes()->currentGroup()),
              (QStringList{"Rough Ink", "Chalk", "Hard Round 9", "Ink Tool", "Soft Tool"}));
    // Matches part of a title, so an alert for either import would be caught.
    EXPECT_TRUE(alertTitles().filter(QStringLiteral("Failed")).isEmpty());
    root->grab().save(QStringLiteral("brush_import.png"));
}

TEST_F(BrushEditorImportTest, AFileNoReaderCanReadEndsInAnAlertAndKeepsTheGroup) {
    // Taken before the import, since the check at the end needs the same names in the same order.
    const QStringList before = presetfixtures::namesOf(*brushes()->currentGroup());
    presetfixtures::writeFile(QDir(files).filePath(QStringLiteral("garbage.abr")), QByteArray("not a brush file"));
    QFileDialog* picker = pickerFromEntry(QStringLiteral("Import ABR/TPL/Morvessan"));
    ASSERT_TRUE(picker);
    pick(picker, QStringLiteral("garbage.abr"));
    // The failure alert is expected to be still up after the 6 seconds that pick lets pass.
    EXPECT_TRUE(alertTitles().contains(QStringLiteral("Import Failed"))) << qPrintable(alertTitles().join(", "));
    EXPECT_EQ(presetfixtures::namesOf(*brushes()->currentGroup()), before);
}

}  // namespace
