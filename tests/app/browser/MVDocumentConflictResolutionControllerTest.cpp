// The conflict resolver through its real widgets: the rows, the keep
// button's title, and what each choice leaves on disk.
#include "app/browser/MVDocumentConflictResolutionController.h"

#include "app/documents/MVDocumentZipArchive.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/FileVersion.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "tests/app/documents/FakeDocumentImage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets up one document package holding "ours" and lets tests add other people's versions to it. A
// package's marker text tells which version ended up where. File work is held back until a test
// calls runFileWork(), so the state between the click and the result can be checked.
class ConflictResolver : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = documenttests::prepareFakeDocumentsFolder();
        // In manual mode, queued work waits for runPending(). The setting is shared by all serial
        // queues, so TearDown() has to switch it back.
        SerialQueue::setManual(true);
        window_.resize(800, 600);
        window_.show();
        url_ = QUrl::fromLocalFile(writePackage(dir_.filePath("docs/Painting.morvessan"), "ours"));
    }
    void TearDown() override {
        // Drained first, so that no result left over from this test runs during the next one; the
        // shared settings are put back after that.
        MainQueue::shared().drain();
        SerialQueue::setManual(false);
        MVDocumentImage::setReader(nullptr);
        KivDirectoryUtility::reset();
    }

    // A package whose description holds `marker`.
    static QString writePackage(const QString& path, const QByteArray& marker) {
        // Creates missing parent folders too. Opening the file for writing truncates it, so
        // calling this on an existing package simply resets its marker.
        QDir().mkpath(path + "/Data");
        QFile file(path + "/Data/data.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marker);
        return path;
    }
    static QByteArray markerOf(const QString& package) {
        QFile file(package + "/Data/data.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Someone else's state of the document, saved `minutesAgo` minutes ago.
    void addConflict(const QByteArray& marker, int minutesAgo) {
        // Staged outside "docs", so that newDocuments() does not count the package it is made
        // from.
        const QString staged = writePackage(dir_.filePath("staged/" + marker + ".morvessan"), marker);
        Error error;
        // Versions are stored as zip archives, so the resolver has to unpack one before it can
        // become a document.
        const QUrl zipped = MVDocumentZipArchive::zipMorvessanFileAtURL(QUrl::fromLocalFile(staged), &error);
        ASSERT_FALSE(zipped.isEmpty());
        // A smaller minutesAgo means a newer version, and so a higher row in the resolver's table.
        ASSERT_TRUE(FileVersion::addVersion(FileVersion::versionsFolderOfItem(url_), zipped.toLocalFile(), "morvessan",
                                            QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo), QString(), true,
                                            &error));
    }
    QStringList newDocuments() const {
        // Accepts folders and plain files, so a version left behind as a bare archive would be
        // noticed as well.
        QStringList names = QDir(dir_.filePath("docs")).entryList({"*.morvessan"}, QDir::Dirs | QDir::Files);
        names.removeAll("Painting.morvessan");
        return names;
    }

    MVDocumentConflictResolutionController* present() {
        auto* resolver = MVDocumentConflictResolutionController::present(url_, &window_, [this](bool resolved, const Error&) {
            reports_.push_back(resolved);
        });
        EXPECT_TRUE(resolver);
        if (resolver) {
            // Row positions are needed for the clicks in tick(), so the window must really be on
            // screen first.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(resolver));
        }
        return resolver;
    }
    static void tick(MVDocumentConflictResolutionController* resolver, int row) {
        QListWidget* table = resolver->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row)).center());
    }
    // Runs the resolver's file work and brings its result to the main thread.
    static void runFileWork(MVDocumentConflictResolutionController* resolver) {
        // The order matters: the file work posts its result to the main queue, the drain delivers
        // it, and the widgets then handle what follows.
        resolver->fileAccessQueue().runPending();
        MainQueue::shared().drain();
        QCoreApplication::processEvents();
    }

    QDir dir_;
    QUrl url_;
    QWidget window_;
    // One entry for each completion call, true when the conflict was resolved and false when it
    // was cancelled.
    std::vector<bool> reports_;
};

}  // namespace

TEST_F(ConflictResolver, KeepsWhatIsTickedAndDiscardsEveryOtherVersion) {
    struct Case {
        std::vector<int> ticked;  // rows: 0 ours, 1 A, 2 B, 3 C (newest first)
        QString title;
        QByteArray document;
        QList<QByteArray> newDocuments;
    };
    // The document keeps "ours" if row 0 is ticked; otherwise the newest ticked version takes its
    // place. The other ticked ones become new documents. With rows 1, 2 and 3 ticked, A replaces
    // the document while B and C get files of their own. Exactly two ticks read "Keep Both".
    const std::vector<Case> cases = {
        {{0}, "Keep 1", "ours", {}},
        {{0, 1}, "Keep Both", "ours", {"A"}},
        {{1}, "Keep 1", "A", {}},
        {{1, 2, 3}, "Keep 3", "A", {"B", "C"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title.toStdString() + " " + std::to_string(test.ticked.size()));
        // Everything is set up afresh for each case, because the one before may have replaced the
        // document's content and has used up its versions.
        writePackage(url_.toLocalFile(), "ours");
        addConflict("A", 1);
        addConflict("B", 2);
        addConflict("C", 3);
        reports_.clear();

        auto* resolver = present();
        ASSERT_TRUE(resolver);
        EXPECT_EQ(resolver->tableHeaderLabel()->text(),
                  "Modifications of \"Painting\" aren't in sync. Choose which documents to keep.");
        ASSERT_EQ(resolver->table()->count(), 4);
        EXPECT_TRUE(resolver->conflictingVersions()[0].current);
        EXPECT_TRUE(resolver->table()->item(1)->text().startsWith("Modified on "));
        // With nothing ticked there is nothing to keep, so the button is disabled and its title
        // has no count.
        EXPECT_FALSE(resolver->keepButton()->isEnabled());
        EXPECT_EQ(resolver->keepButton()->text(), "Keep");
        for (const int row : test.ticked) tick(resolver, row);
        EXPECT_EQ(resolver->keepButton()->text(), test.title);
        EXPECT_EQ(resolver->table()->item(test.ticked.front())->checkState(), Qt::Checked);
        QTest::mouseClick(resolver->keepButton(), Qt::LeftButton);
        // The click only queues the work; success is reported after the files have been changed.
        EXPECT_TRUE(reports_.empty());
        runFileWork(resolver);

        EXPECT_EQ(reports_, std::vector<bool>{true});
        EXPECT_EQ(markerOf(url_.toLocalFile()), test.document);
        QList<QByteArray> made;
        for (const QString& name : newDocuments()) made.append(markerOf(dir_.filePath("docs/" + name)));
        // Directory order says nothing about which version got which name, so the markers are
        // sorted before comparing.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, test.newDocuments);
        if (!test.newDocuments.isEmpty()) {
            // Numbering starts at 2, since the document itself counts as the first.
            EXPECT_EQ(newDocuments().first(), "Painting 2.morvessan");
        }
        // Unticked versions must be gone too: with only row 0 ticked, A, B and C are all
        // discarded.
        EXPECT_TRUE(FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).isEmpty());
        EXPECT_TRUE(FileVersion::otherVersionsOfItemAtURL(url_).isEmpty());
        EXPECT_FALSE(MVDocumentConflictResolutionController::presented());
        // Cleared away so that the next case counts only its own new documents and numbering
        // starts at 2 again.
        for (const QString& name : newDocuments()) QDir(dir_.filePath("docs/" + name)).removeRecursively();
    }
}

TEST_F(ConflictResolver, AVersionThatCannotReplaceTheDocumentKeepsEveryVersionAndSaysSo) {
    addConflict("A", 1);
    addConflict("B", 2);
    // The first version listed is the newest, A, which is the one row 1 shows and the test ticks.
    const FileVersion broken = FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).first();
    QFile damaged(broken.url.toLocalFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes cannot be unpacked as a zip, so the replacement fails after the user has already
    // pressed keep.
    damaged.write("no archive");
    damaged.close();

    auto* resolver = present();
    ASSERT_TRUE(resolver);
    tick(resolver, 1);
    QTest::mouseClick(resolver->keepButton(), Qt::LeftButton);
    runFileWork(resolver);
    // A failure is not reported to the caller. The resolver stays open with a message, so the user
    // can choose again or cancel.
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(resolver->isVisible());
    EXPECT_TRUE(resolver->messageLabel()->text().contains("Every version was kept"));
    EXPECT_EQ(markerOf(url_.toLocalFile()), "ours");
    // The undamaged B must survive as well: versions may be discarded only once the replacement
    // has worked.
    EXPECT_EQ(FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).size(), 2);
    EXPECT_TRUE(newDocuments().isEmpty());

    QTest::mouseClick(resolver->cancelButton(), Qt::LeftButton);
    // Cancelling involves no file work, so the report is there without runFileWork(), and both
    // versions stay unresolved.
    EXPECT_EQ(reports_, std::vector<bool>{false});
    EXPECT_EQ(FileVersion::unresolvedConflictVersionsOfItemAtURL(url_).size(), 2);
}

TEST_F(ConflictResolver, OneResolverAtATimeAndNoneForAURLThatIsNoFile) {
    addConflict("A", 1);
    auto* resolver = present();
    ASSERT_TRUE(resolver);
    bool secondCalled = false;
    // While one resolver is open, a second request gets null and its completion is not called, so
    // a caller has to check the returned pointer.
    EXPECT_FALSE(MVDocumentConflictResolutionController::present(url_, &window_, [&](bool, const Error&) {
        secondCalled = true;
    }));
    EXPECT_FALSE(secondCalled);
    QTest::mouseClick(resolver->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(reports_, std::vector<bool>{false});

    // The optional tells a completion that was called with false from one that was not called at
    // all.
    std::optional<bool> answer;
    EXPECT_FALSE(MVDocumentConflictResolutionController::present(QUrl("https://example.org/a.morvessan"), &window_,
                                                                  [&](bool resolved, const Error&) { answer = resolved; }));
    // Unlike the refused second resolver, a URL that is no local file does get an answer: false,
    // given before present() returns.
    EXPECT_EQ(answer, std::optional<bool>(false));
    // Above two, the title goes back to showing the number.
    EXPECT_EQ(MVDocumentConflictResolutionController::keepButtonTitleForSelectionCount(5), "Keep 5");
}
