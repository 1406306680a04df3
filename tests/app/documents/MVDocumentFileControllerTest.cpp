// Renaming documents: the name rule of the dialog, open documents (saved,
// moved, followed), closed files, and names that are taken, also when
// another process takes the name between the check and the move.
#include "app/documents/MVDocumentFileController.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLBookmark.h"
#include "tests/app/documents/DocumentControllerFixtures.h"
#include "tests/app/documents/DocumentTestSupport.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <optional>

using namespace documentfixtures;

namespace {

// Moves at once on the calling thread and reports on the main queue.
class ImmediateMoves : public MVCoordinatedFileManager {
public:
    // The move is finished when this returns, but its completion waits for the next drain. That
    // lets a test look at or change the disk in between without a second thread.
    void moveItemAtURL(const QUrl& url, const QUrl& to, Completion completion) override {
        const Error error = moveItemNow(url, to);
        // Both values are captured by copy, because the lambda runs after this call has returned.
        MainQueue::shared().async([completion, error] { completion(error); });
    }
};

// Adds a file controller to the controller fixture and replaces the default file manager with one
// that works without background threads.
class FileControllerTest : public ControllerTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, as the tests reach its document controller and folder
        // through the file controller.
        ControllerTest::SetUp();
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateMoves>());
        files_ = MVDocumentFileController::initWithPresentingViewController(nullptr);
    }
    void TearDown() override {
        // Taken down in reverse order: the file controller goes before the manager it moves files
        // with, and the base fixture goes last.
        files_.reset();
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        ControllerTest::TearDown();
    }

    struct Result {
        QUrl url;
        Error error;
    };
    // The returned function keeps a reference to `result`, so the variable has to outlive any
    // completion still queued; tests drain the queue while it is in scope.
    MVDocumentFileController::Completion recordInto(std::optional<Result>& result) {
        return [&result](const QUrl& url, const Error& error) { result = Result{url, error}; };
    }
    QLineEdit* nameField() const {
        // Gives null both when no dialog is open and when the dialog has no such field, so tests
        // assert on it before use.
        return files_->renameController() ? files_->renameController()->findChild<QLineEdit*>("nameField") : nullptr;
    }

    std::shared_ptr<MVDocumentFileController> files_;
};

TEST_F(FileControllerTest, OnlyAcceptableNamesEnableRename) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    files_->presentRenameController(document->fileURL());
    ASSERT_TRUE(files_->renameController());
    EXPECT_EQ(files_->renameController()->windowTitle(), "Rename document");
    QLineEdit* field = nameField();
    ASSERT_TRUE(field);
    // The field shows the name without its extension, and that unchanged name counts as
    // acceptable.
    EXPECT_EQ(field->text(), "Untitled");
    EXPECT_TRUE(files_->renameAction()->isEnabled());
    // Refused are separators, a colon, an asterisk, control characters, a leading dot and the
    // empty name. A dot further inside is allowed, as in "a.b".
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"Sketch/1", false}, {".hidden", false}, {"a:b", false},     {"a*b", false},
                 {"", false},         {"tab\there", false}, {"line\nfeed", false}, {"back\\slash", false},
                 {"Sketch 2", true},  {"a.b", true}};
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(files_->renameAction()->isEnabled(), c.enabled) << c.name;
    }
    // Dismisses the dialog without renaming anything.
    files_->renameController()->reject();
}

// A name leaves room for the hidden names a save derives from it (its
// temporary package, lock and versions): the dialog says how long a name may
// be and refuses a longer one, and so does a rename asked for directly.
TEST_F(FileControllerTest, TheDialogSaysHowLongANameMayBeAndRefusesALongerOne) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    files_->presentRenameController(document->fileURL());
    QLineEdit* field = nameField();
    ASSERT_TRUE(field);
    QLabel* limit = files_->nameLimitLabel();
    ASSERT_TRUE(limit);
    const qsizetype most = MVDocumentFileController::maximumNameBytes("morvessan");
    // This comes to 181 bytes. The 10 is the length of ".morvessan", and the 64 is the room kept
    // for the derived names.
    EXPECT_EQ(most, 255 - 64 - 10);
    EXPECT_TRUE(limit->text().contains(QString::number(most))) << limit->text().toStdString();
    const QString e = QString::fromUtf8("\u00e9");  // two bytes each
    // Fills the limit exactly: 90 two-byte letters make 180 bytes and the "a" makes 181. That is
    // just 91 characters, so a limit counted in characters would wrongly accept much longer names.
    field->setText(QString(most / 2, e.at(0)) + (most % 2 ? "a" : ""));
    EXPECT_TRUE(files_->renameAction()->isEnabled());
    // One more byte gives 182, which is over by the 1 byte that the label has to report.
    field->setText(field->text() + "b");
    EXPECT_FALSE(files_->renameAction()->isEnabled());
    EXPECT_TRUE(limit->text().contains("too long by 1 byte")) << limit->text().toStdString();
    QTest::keyClick(field, Qt::Key_Return);  // refused: the dialog stays
    EXPECT_TRUE(files_->renameController() && files_->renameController()->isVisible());
    files_->renameController()->reject();

    std::optional<Result> result;
    // The same 182-byte length without the dialog, to show that the rule is also kept by the
    // rename itself.
    files_->renameDocument(document, QString(most + 1, 'x'), recordInto(result));
    MainQueue::shared().drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error.code(), NSFileWriteInvalidFileNameError);
    // The refused rename must leave the package where it was.
    EXPECT_TRUE(QFileInfo::exists(document->fileURL().toLocalFile()));
    if (files_->errorAlert()) files_->errorAlert()->close();

    // The longest name there may be saves, with its versions, and renames.
    files_->renameDocument(document, QString(most, 'x'), recordInto(result));
    // The second rename writes into the same `result`. If its completion did not run, the earlier
    // error would still be there and fail the next check.
    MainQueue::shared().drain();
    ASSERT_FALSE(result->error) << result->error.localizedDescription().toStdString();
    document->updateChangeCount(Document::ChangeDone);
    // Saving over the existing package creates the derived names, so this shows that they fit
    // beside a name of the greatest length.
    EXPECT_TRUE(documenttests::wait([&](Document::Completion c) { document->saveToURL(document->fileURL(), Document::SaveForOverwriting, std::move(c)); }));
    EXPECT_EQ(QFileInfo(document->fileURL().toLocalFile()).completeBaseName(), QString(most, 'x'));
}

// A document named after a picture whose file name is far too long gets a
// name cut at a character boundary, which saves.
TEST_F(FileControllerTest, ADocumentNamedAfterALongFileNameIsCutToANameThatSaves) {
    const QString name = QString(40, QChar(0x00e9)) + QString::fromUtf8("\U0001F600").repeated(60);  // 320 bytes
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    std::optional<std::shared_ptr<MVDocument>> made;
    controller_->openDocumentWithImage(picture, name, {}, MVDocumentController::MVDocumentCompletion([&](std::shared_ptr<MVDocument> d) { made = d; }));
    MainQueue::shared().drain();
    ASSERT_TRUE(made.has_value() && *made);
    const std::shared_ptr<MVDocument> document = *made;
    const QString fileName = QFileInfo(document->fileURL().toLocalFile()).fileName();
    // The 191 bytes include the extension, which leaves 181 for the name. The 40 letters take 80
    // bytes and 25 four-byte emoji take 100, so at most 180 are used; filling the last byte would
    // split an emoji.
    EXPECT_LE(fileName.toUtf8().size(), 255 - 64);
    // A name cut inside a character would not read back from disk as a prefix of the original.
    EXPECT_TRUE(name.startsWith(QFileInfo(fileName).completeBaseName()));
    EXPECT_TRUE(QFileInfo::exists(document->fileURL().toLocalFile()));
    document->updateChangeCount(Document::ChangeDone);
    EXPECT_TRUE(documenttests::wait([&](Document::Completion c) { document->saveToURL(document->fileURL(), Document::SaveForOverwriting, std::move(c)); }));
}

TEST_F(FileControllerTest, RenamingAnOpenChangedDocumentSavesMovesAndFollowsIt) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    const QString oldPath = document->fileURL().toLocalFile();
    controller_->setActiveDocument(document);
    // An unsaved change is pending, so the rename has to write it as well as move the package.
    document->updateChangeCount(Document::ChangeDone);
    ASSERT_TRUE(document->hasUnsavedChanges());

    std::optional<Result> result;
    files_->presentRenameController(document->fileURL(), recordInto(result));
    ASSERT_TRUE(nameField());
    nameField()->setText("Sketch 2");
    QTest::mouseClick(files_->renameAction(), Qt::LeftButton);
    MainQueue::shared().drain();

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error) << result->error.localizedDescription().toStdString();
    const QString newPath = QDir(documentsPath()).filePath("Sketch 2.morvessan");
    EXPECT_EQ(result->url.toLocalFile(), newPath);
    // The open document follows the move; a stale URL would send later saves to the old path.
    EXPECT_EQ(document->fileURL().toLocalFile(), newPath);
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(QFileInfo(newPath).isDir());
    // Lookup by URL has to use the new path too, or opening the renamed file would load a second
    // copy.
    EXPECT_EQ(controller_->documentForURL(QUrl::fromLocalFile(newPath)), document);
    // The next start finds the document under its new name.
    EXPECT_EQ(MVURLFromBookmarkString(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).toString())
                  .toLocalFile(),
              newPath);

    // A later save writes to the new place and nothing comes back at the old one.
    document->updateChangeCount(Document::ChangeDone);
    std::optional<bool> saved;
    document->autosaveWithCompletionHandler([&](bool success) { saved = success; });
    MainQueue::shared().drain();
    // An empty optional is not equal to true, so this also fails if the completion did not run.
    EXPECT_EQ(saved, true);
    EXPECT_FALSE(QFileInfo::exists(oldPath));

    std::optional<bool> closed;
    // Closed first, because opening a document that is still open would return it without reading
    // the file.
    document->closeWithCompletionHandler([&](bool success) { closed = success; });
    MainQueue::shared().drain();
    ASSERT_EQ(closed, true);
    std::optional<bool> reopened;
    controller_->openDocumentAtURL(QUrl::fromLocalFile(newPath),
                                   [&](const std::shared_ptr<MVDocument>& d, const Error&) { reopened = d != nullptr; });
    MainQueue::shared().drain();
    EXPECT_EQ(reopened, true);
}

TEST_F(FileControllerTest, ATakenNameIsReportedAndNothingMoves) {
    const auto first = newDocument();
    const auto second = newDocument();
    ASSERT_TRUE(first && second);
    const QString firstPath = first->fileURL().toLocalFile();
    const QString secondPath = second->fileURL().toLocalFile();

    // Through the dialog: the error alert shows, and both stay.
    std::optional<Result> result;
    files_->presentRenameController(first->fileURL(), recordInto(result));
    // Both documents are in the same folder, so the second one's base name leads to a path that
    // exists.
    nameField()->setText(QFileInfo(secondPath).completeBaseName());
    QTest::mouseClick(files_->renameAction(), Qt::LeftButton);
    MainQueue::shared().drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error.code(), NSFileWriteFileExistsError);
    ASSERT_TRUE(files_->errorAlert());
    EXPECT_EQ(files_->errorAlert()->windowTitle(), "Rename Error");
    files_->errorAlert()->close();
    EXPECT_TRUE(QFileInfo(firstPath).isDir());
    EXPECT_TRUE(QFileInfo(secondPath).isDir());
    // A refused rename must not change the document's URL either.
    EXPECT_EQ(first->fileURL().toLocalFile(), firstPath);

    // Another process takes the name after the check, before the move.
    std::optional<Result> raced;
    // The name is still free while this call checks it. The folder made before the drain then
    // stands in the way when the move is carried out.
    files_->renameDocument(first, "Taken", recordInto(raced));
    const QString taken = QDir(documentsPath()).filePath("Taken.morvessan");
    // The inner folder serves as a marker: if the move replaced or merged the other process's
    // folder, the check below would show it.
    ASSERT_TRUE(QDir().mkpath(taken + "/theirs"));
    MainQueue::shared().drain();
    ASSERT_TRUE(raced.has_value());
    EXPECT_EQ(raced->error.code(), NSFileWriteFileExistsError);
    EXPECT_TRUE(QFileInfo::exists(taken + "/theirs"));
    EXPECT_TRUE(QFileInfo(firstPath).isDir());
    EXPECT_EQ(first->fileURL().toLocalFile(), firstPath);
}

TEST_F(FileControllerTest, AClosedFileKeepsItsOwnExtensionAndATakenNameIsRefused) {
    const QDir folder(documentsPath());
    // No document has been created in this test, so the folder may not exist yet.
    QDir().mkpath(folder.path());
    QFile photo(folder.filePath("photo.png"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("png");
    photo.close();

    std::optional<Result> result;
    // The new name is given without an extension, and "sky" becomes "sky.png" because the file's
    // own extension is kept.
    files_->renameFile(QUrl::fromLocalFile(folder.filePath("photo.png")), "sky", recordInto(result));
    MainQueue::shared().drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error);
    EXPECT_EQ(result->url.toLocalFile(), folder.filePath("sky.png"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("sky.png")));

    // A file created under the new name after the check is not replaced.
    std::optional<Result> raced;
    MVCoordinatedFileManager::setDefaultManager(nullptr);
    QFile other(folder.filePath("cloud.png"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs");
    other.close();
    // Calls the move itself, past the earlier name check, so the refusal has to come from the
    // move. It returns its error directly and needs no drain.
    const Error error = MVCoordinatedFileManager::moveItemNow(QUrl::fromLocalFile(folder.filePath("sky.png")),
                                                             QUrl::fromLocalFile(folder.filePath("cloud.png")));
    EXPECT_EQ(error.code(), NSFileWriteFileExistsError);
    QFile kept(folder.filePath("cloud.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The error alone would not show that the target was left alone, so its contents are read
    // back.
    EXPECT_EQ(kept.readAll(), "theirs");

    // No URL at all: the no-such-file error.
    std::optional<Result> none;
    files_->presentRenameController(QUrl(), recordInto(none));
    // The completion runs inside the call, as the queue is not drained in between.
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->error.code(), NSFileNoSuchFileError);
    // The alert may be showing after the error; it is closed so that it does not outlive the test.
    if (files_->errorAlert()) files_->errorAlert()->close();
}

}  // namespace
