/*
 * Exercises the cloud file helpers with a temporary folder standing in for the cloud container.
 * The fixture sets the container path and empties the shared main queue around each test, since
 * both are shared state that would leak into the next one. Download checks call back before they
 * return, whereas moves and version lists deliver through the main queue, so those tests have to
 * run it before they look at a result. Moves are judged by their error and by what is left on
 * disk.
 */
#include "foundation/NSFileManagerUbiquity.h"
#include "foundation/NSFileVersionAdditions.h"
#include "foundation/NSMetadataQueryExtensions.h"
#include "foundation/NSURLUbiquity.h"
#include "platform/MainQueue.h"
#include "platform/URLResourceValues.h"
#include "platform/UbiquityContainer.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// The folder must already exist. A failed assertion leaves only this helper, and the calling test
// goes on.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CloudHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::shared().reset();
        local = testsupport::makeTemporaryDirectory();
        // The two folders come from separate calls, so a local path does not lie inside the
        // container.
        cloud = testsupport::makeTemporaryDirectory() + "/Cloud";
        UbiquityContainer::setContainerPath(cloud);
        QDir().mkpath(cloud + "/Documents");
    }
    void TearDown() override {
        // Clears the container path again, so that later tests in the same program do not see this
        // folder.
        UbiquityContainer::setContainerPath(QString());
        MainQueue::shared().reset();
    }

    // Runs main-queue turns until the worker's completion has arrived.
    std::optional<Error> move(bool ubiquitous, const QString& from, const QString& to) {
        // Empty until the completion has run, so a success, which is an Error that is not valid,
        // can be told from no answer yet. The callback writes to this local variable, so the
        // function must not return earlier.
        std::optional<Error> result;
        makeUbiquitous(ubiquitous, QUrl::fromLocalFile(from), QUrl::fromLocalFile(to),
                       [&](const Error& error) { result = error; });
        while (!result) {
            // Yields while nothing is queued and the worker is still busy. There is no time limit,
            // so a completion that never comes would hang the test.
            if (!MainQueue::shared().runOne()) std::this_thread::yield();
        }
        return result;
    }

    QString local;
    QString cloud;
};

TEST_F(CloudHelpers, DownloadStatusOfLocalAndCloudItems) {
    write(local + "/Sketch.morvessan", "x");
    write(cloud + "/Documents/Sketch.morvessan", "x");
    struct Case {
        QString path;
        bool downloaded, current;
        bool error;
    };
    // The expected values are downloaded, current and error. The missing file still reports true
    // for the first two and differs only in its error.
    const Case cases[] = {
        {local + "/Sketch.morvessan", true, true, false},             // no status: not a cloud item
        {cloud + "/Documents/Sketch.morvessan", true, true, false},   // always current
        {local + "/missing", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int calls = 0;
        checkIfAlreadyDownloaded(QUrl::fromLocalFile(c.path), [&](bool downloaded, const Error& error) {
            ++calls;
            EXPECT_EQ(downloaded, c.downloaded);
            EXPECT_EQ(error.isValid(), c.error);
        });
        checkIfAlreadyDownloadedAndCurrent(QUrl::fromLocalFile(c.path), [&](bool current, const Error&) {
            ++calls;
            EXPECT_EQ(current, c.current);
        });
        // Both callbacks have to run before the helpers return; the main queue is never turned in
        // this test.
        EXPECT_EQ(calls, 2);  // before returning
        // Holds for the missing file too: its absence is not a cloud error.
        EXPECT_FALSE(getPossibleUbiquitousError(QUrl::fromLocalFile(c.path)).isValid());
    }
    int calls = 0;
    // The item's state is compared with the listed ones by exact match, so a current item is not
    // accepted where only the plain downloaded state is listed.
    checkDownloadingStatus(QUrl::fromLocalFile(cloud + "/Documents/Sketch.morvessan"),
                           {URLResourceValues::DownloadingStatusDownloaded}, [&](bool accepted, const Error&) {
                               ++calls;
                               EXPECT_FALSE(accepted);  // current is not among the accepted states
                           });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(supportedConcurrentOperationCount(), 1);
}

TEST_F(CloudHelpers, MovingIntoTheCloudAndBack) {
    // The item is a folder with a nested file, so the move has to carry a whole tree.
    QDir().mkpath(local + "/Sketch.morvessan/Layers");
    write(local + "/Sketch.morvessan/Layers/1.bmp.lz4", "pixels");
    const QString inCloud = cloud + "/Documents/Sketch.morvessan";

    std::optional<Error> error = move(true, local + "/Sketch.morvessan", inCloud);
    EXPECT_FALSE(error->isValid());
    // The source must be gone, which tells a move from a copy.
    EXPECT_FALSE(QFileInfo::exists(local + "/Sketch.morvessan"));
    EXPECT_TRUE(UbiquityContainer::isUbiquitousItem(QUrl::fromLocalFile(inCloud)));

    // Evicting keeps the only copy.
    EXPECT_TRUE(stopDownloadingUbiquitousItemAtURL(QUrl::fromLocalFile(inCloud), nullptr));
    EXPECT_TRUE(QFileInfo::exists(inCloud + "/Layers/1.bmp.lz4"));

    // The way back uses a new name, so the result cannot be a leftover of the original item.
    error = move(false, inCloud, local + "/Back.morvessan");
    EXPECT_FALSE(error->isValid());
    QFile back(local + "/Back.morvessan/Layers/1.bmp.lz4");
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "pixels");
}

TEST_F(CloudHelpers, RefusedMovesLoseNothing) {
    // The two files share a name but differ in content, so the check at the end shows whether
    // either was overwritten.
    write(local + "/a.png", "a");
    write(cloud + "/Documents/a.png", "cloud a");
    struct Case {
        const char* what;
        bool ubiquitous;
        QString from, to;
    };
    // The cases share their files, which works because every move must be refused and leave its
    // source in place. The last one asks to leave the cloud, yet its destination is still inside
    // the container, though outside Documents.
    const Case cases[] = {
        {"destination exists", true, local + "/a.png", cloud + "/Documents/a.png"},
        {"destination outside the cloud", true, local + "/a.png", local + "/b.png"},
        {"item already in the cloud", true, cloud + "/Documents/a.png", cloud + "/Documents/c.png"},
        {"item missing", true, local + "/missing.png", cloud + "/Documents/m.png"},
        {"moving out into the cloud", false, cloud + "/Documents/a.png", cloud + "/d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Error> error = move(c.ubiquitous, c.from, c.to);
        EXPECT_TRUE(error->isValid());
    }
    QFile a(local + "/a.png"), cloudA(cloud + "/Documents/a.png");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(cloudA.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "a");
    EXPECT_EQ(cloudA.readAll(), "cloud a");
    Error error;
    // Evicting applies to cloud items only, so a local file gives an error.
    EXPECT_FALSE(stopDownloadingUbiquitousItemAtURL(QUrl::fromLocalFile(local + "/a.png"), &error));
    EXPECT_TRUE(error.isValid());
}

TEST_F(CloudHelpers, VersionsOfAnItem) {
    write(local + "/Sketch.morvessan", "x");
    // Unset means that the callback has not run, which an empty list could not show.
    std::optional<QList<FileVersion>> versions;
    getVersionsOfItemAtURL(QUrl::fromLocalFile(local + "/Sketch.morvessan"),
                           [&](const QList<FileVersion>& list, const Error& error) {
                               versions = list;
                               EXPECT_FALSE(error.isValid());
                           });
    EXPECT_FALSE(versions);  // delivered on the main queue
    MainQueue::shared().drain();
    ASSERT_TRUE(versions);
    // An ordinary file has a single version, the current one, whose URL is the file itself.
    ASSERT_EQ(versions->size(), 1);
    EXPECT_TRUE(versions->first().current);
    EXPECT_EQ(versions->first().url.toLocalFile(), local + "/Sketch.morvessan");

    bool called = false;
    getVersionsOfItemAtURL(QUrl(), [&](const QList<FileVersion>& list, const Error& error) {
        called = true;
        EXPECT_TRUE(list.isEmpty());
        EXPECT_FALSE(error.isValid());
    });
    // Checked without draining the queue, so this path has to call back directly, with an empty
    // list and no error.
    EXPECT_TRUE(called);  // at once for no URL
}

}  // namespace
