/*
 * Saves a small document package to disk and checks that a save is durable, leaves the old
 * contents alone when it fails, and cleans up after saves that were killed. The fixture stores one
 * state and changes the text in memory, so each of its tests begins with a save still to do. A
 * replaceable sync function lets the tests watch or fail the syncs, and a forked process plays
 * another copy of the program that holds a document's lock. Both the sync function and the main
 * queue are shared by the process, so they are put back after each test.
 */
#include "platform/Document.h"
#include "platform/FileLock.h"
#include "platform/FileSync.h"
#include "platform/MainQueue.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

// A document of two files in two folders: "Data/text" and "Pictures/dot".
class TextDocument : public Document {
public:
    explicit TextDocument(const QUrl& url) : Document(url) {}
    QByteArray text = "first";

    bool readFromURL(const QUrl& url, Error*) override {
        QFile file(url.toLocalFile() + "/Data/text");
        if (!file.open(QIODevice::ReadOnly)) return false;
        text = file.readAll();
        return true;
    }
    std::shared_ptr<FileWrapper> contentsForType(const QString&, Error*) override {
        auto package = FileWrapper::initDirectoryWithFileWrappers();
        for (const auto& [folder, name, contents] :
             {std::tuple{"Data", "text", text}, std::tuple{"Pictures", "dot", QByteArray("...")}}) {
            auto child = FileWrapper::initDirectoryWithFileWrappers();
            child->setPreferredFilename(folder);
            child->addRegularFileWithContents(contents, name);
            package->addFileWrapper(child);
        }
        return package;
    }
};

// Turns the callback into a return value by draining the main queue. A completion that has not
// come by then counts as a failed save.
bool saveNow(Document& document) {
    std::optional<bool> result;
    document.saveToURL(document.fileURL(), Document::SaveForOverwriting, [&result](bool success) { result = success; });
    MainQueue::shared().drain();
    return result.value_or(false);
}

// A file that cannot be opened reads as empty, so it never equals "first" or "second".
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sync function gets only a descriptor; on Linux this link tells which path is open under it
// at the time of the call.
QString pathOfDescriptor(int descriptor) {
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
}

class DocumentSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::shared().reset();
        dir_ = QDir(testsupport::makeTemporaryDirectory());
        url_ = QUrl::fromLocalFile(dir_.filePath("Notes.morvessan"));
        document_ = std::make_shared<TextDocument>(url_);
        ASSERT_TRUE(saveNow(*document_));
        // The disk holds "first" and memory "second", so bytes read back tell whether a save took
        // effect.
        document_->text = "second";
    }
    void TearDown() override {
        // Goes before the drain: the function may refer to locals of a test that has ended, and a
        // task still queued could call it.
        FileSync::setSyncFunction(nullptr);
        MainQueue::shared().drain();
        MainQueue::shared().reset();
    }
    // The names in the documents folder besides the document and its lock file.
    QStringList leftovers() const {
        // Hidden entries must be listed, since the temporaries of a save have names that begin
        // with a dot.
        QStringList names = dir_.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("Notes.morvessan");
        names.removeAll(".Notes.morvessan.lock");
        return names;
    }

    QDir dir_;
    QUrl url_;
    std::shared_ptr<TextDocument> document_;
};

TEST_F(DocumentSaveTest, EveryFileAndFolderWrittenIsSyncedBeforeTheSwap) {
    const QString package = url_.toLocalFile();
    QSet<QString> synced;
    QSet<QString> syncedAfterTheSwap;
    FileSync::setSyncFunction([&](int descriptor) {
        const QString path = pathOfDescriptor(descriptor);
        synced.insert(path);
        // The package reads "first" until the swap, so a sync made while it reads anything else
        // came after it.
        if (bytesOf(package + "/Data/text") != "first") syncedAfterTheSwap.insert(path);
        return ::fsync(descriptor);
    });
    ASSERT_TRUE(saveNow(*document_));
    EXPECT_EQ(bytesOf(package + "/Data/text"), "second");
    // The temporary's entries were synced under its name, then the folder holding the swap.
    QSet<QString> expected{"Data", "Data/text", "Pictures", "Pictures/dot", ""};
    QSet<QString> found;
    bool folderSynced = false;
    // The descriptor links give resolved paths, so the folder is resolved too; a temporary
    // directory behind a symbolic link would not match otherwise.
    const QString folder = QFileInfo(dir_.path()).canonicalFilePath();
    for (const QString& path : synced) {
        if (path == folder) folderSynced = true;
        if (!path.startsWith(folder + "/.Notes.morvessan.saving-")) continue;
        // Drops the temporary's own name, whose ending is not known here:
        // ".Notes.morvessan.saving-X/Data/text" becomes "Data/text", and the temporary itself
        // becomes the empty string.
        found.insert(path.mid(folder.size() + 1).section('/', 1));
    }
    EXPECT_EQ(found, expected);
    // Only the folder that holds the document, for the swap itself, is synced after it.
    EXPECT_TRUE(folderSynced);
    EXPECT_EQ(syncedAfterTheSwap, QSet<QString>{folder});
}

TEST_F(DocumentSaveTest, ASyncThatFailsFailsTheSaveAndLeavesTheDocumentAsItWas) {
    // Fails as fsync does, with -1 and errno set, so each sync of the save reports an input/output
    // error.
    FileSync::setSyncFunction([](int) {
        errno = EIO;
        return -1;
    });
    EXPECT_FALSE(saveNow(*document_));
    EXPECT_TRUE(document_->documentState() & Document::StateSavingError);
    EXPECT_EQ(bytesOf(url_.toLocalFile() + "/Data/text"), "first");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    FileSync::setSyncFunction(nullptr);
    EXPECT_TRUE(saveNow(*document_));
    EXPECT_EQ(bytesOf(url_.toLocalFile() + "/Data/text"), "second");
}

// A second process that holds a document's lock, as a copy of the program
// saving it does, until it is killed.
class LockHolder {
public:
    explicit LockHolder(const QUrl& item) {
        // Worked out before the fork, because allocating memory in the child could hang on a lock
        // that another thread held at that moment.
        const QByteArray path = QFile::encodeName(FileLock::lockFilePathOfItem(item));
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here on.
            const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
            // flock without LOCK_NB waits for its turn. The kernel drops the lock when the process
            // dies, which is what makes killing the child release it.
            const char done = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &done, 1);
            for (;;) ::pause();
        }
        char done = 'n';
        // Waits for the child's answer, so the lock is known to be taken or refused when the
        // constructor returns. A failed fork leaves 'n'.
        if (pid_ > 0) (void)!::read(ready[0], &done, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        holding_ = done == 'y';
    }
    ~LockHolder() { kill(); }
    bool holding() const { return holding_; }
    // Waits for the child's end, so its lock is gone on return. Setting pid_ to -1 lets the
    // destructor follow a call made by hand without signalling again.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

TEST(DocumentAbandonedSavesTest, OnlyTemporariesNoRunningSaveHoldsAreRemoved) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    // What saves killed half-way leave: a partial package, a zipped file.
    for (const QString& name : {QString(".Sky.morvessan.saving-1A2B/Layers"), QString(".Sea.morvessan.saving-3C4D/Data")})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
    QFile zipped(dir.filePath(".Dune.morvessan.saving-5E6F"));
    ASSERT_TRUE(zipped.open(QIODevice::WriteOnly));
    zipped.close();
    // Not a temporary of a save, and a document whose name says "saving".
    ASSERT_TRUE(QDir().mkpath(dir.filePath(".Sky.morvessan.Versions")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a.saving-b.morvessan")));

    // No Sea.morvessan exists here: the lock goes by the document's name, which the temporary's
    // name carries before ".saving-".
    LockHolder saving(QUrl::fromLocalFile(dir.filePath("Sea.morvessan")));
    ASSERT_TRUE(saving.holding());
    // Sky's and Dune's temporaries go, which makes 2; Sea's stays because its lock is held.
    EXPECT_EQ(Document::removeAbandonedSavesInFolder(dir.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Sky.morvessan.saving-1A2B")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Dune.morvessan.saving-5E6F")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".Sea.morvessan.saving-3C4D")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".Sky.morvessan.Versions")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("a.saving-b.morvessan")));

    // The saving copy is killed: its temporary is abandoned now.
    saving.kill();
    EXPECT_EQ(Document::removeAbandonedSavesInFolder(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Sea.morvessan.saving-3C4D")));
}

}  // namespace
