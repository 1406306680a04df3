#include "engine/document/KivLayerFileReadAhead.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Reads nothing from disk: a path's "file" is the path itself. Counts the
// reads started and remembers on which thread each ran.
struct FakeReader {
    std::mutex mutex;
    std::vector<QString> started;
    std::vector<std::thread::id> threads;

    KivLayerFileReadAhead::Reader reader() {
        return [this](const QString& path) {
            {
                const std::lock_guard<std::mutex> guard(mutex);
                started.push_back(path);
                threads.push_back(std::this_thread::get_id());
            }
            KivLayerFileRead read;
            read.file = path.toUtf8();
            return read;
        };
    }
    std::size_t startedCount() {
        const std::lock_guard<std::mutex> guard(mutex);
        return started.size();
    }
};

// Tasks kept until the test runs them, on its own thread.
struct HeldTasks {
    std::deque<std::function<void()>> tasks;
    KivLayerFileReadAhead::Spawner spawner() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void runAll() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

std::vector<QString> paths(int count) {
    std::vector<QString> list;
    for (int i = 0; i < count; ++i) list.push_back(QStringLiteral("p%1").arg(i));
    return list;
}

QByteArray fileOf(const std::optional<KivLayerFileRead>& read) {
    return read && read->file ? *read->file : QByteArray("<none>");
}

TEST(KivLayerFileReadAhead, EachFileIsTakenOnceWithAtMostAheadStartedAndUntaken) {
    FakeReader reader;
    HeldTasks held;
    constexpr std::size_t kAhead = 2;
    KivLayerFileReadAhead ahead(paths(6), kAhead, reader.reader(), held.spawner());
    EXPECT_EQ(held.tasks.size(), kAhead) << "the first reads start at once, no more than allowed";
    for (int i = 0; i < 6; ++i) {
        held.runAll();
        EXPECT_LE(reader.startedCount() - std::size_t(i), kAhead) << "before take " << i;
        EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p%1").arg(i))), QStringLiteral("p%1").arg(i).toUtf8());
    }
    EXPECT_EQ(reader.startedCount(), 6u) << "each file read once";
    EXPECT_FALSE(ahead.take(QStringLiteral("p3"))) << "a second take";
    EXPECT_FALSE(ahead.take(QStringLiteral("elsewhere"))) << "a file not in the list";
}

TEST(KivLayerFileReadAhead, AFileNotStartedIsReadByTheTakerAndEarlierOnesAreDropped) {
    FakeReader reader;
    HeldTasks held;
    KivLayerFileReadAhead ahead(paths(5), 1, reader.reader(), held.spawner());
    held.runAll();  // p0 read, untaken
    // p3 has not started: the taker reads it on its own thread rather than waiting.
    EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p3"))), QByteArray("p3"));
    EXPECT_EQ(reader.threads.back(), std::this_thread::get_id());
    // p0's read was dropped, its place given on: p4 started; p1 and p2 never will.
    held.runAll();
    EXPECT_EQ(reader.started, (std::vector<QString>{"p0", "p3", "p4"}));
    EXPECT_FALSE(ahead.take(QStringLiteral("p0")));
    EXPECT_FALSE(ahead.take(QStringLiteral("p1")));
    EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p4"))), QByteArray("p4"));
}

TEST(KivLayerFileReadAhead, AReadStillRunningWhenALaterFileIsTakenIsDroppedWhenItEnds) {
    FakeReader reader;
    HeldTasks held;
    KivLayerFileReadAhead ahead(paths(4), 2, reader.reader(), held.spawner());
    ASSERT_EQ(held.tasks.size(), 2u);
    // p1 ends; p0 is still running when p1 is taken.
    auto p0 = std::move(held.tasks.front());
    held.tasks.pop_front();
    held.runAll();
    EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p1"))), QByteArray("p1"));
    p0();
    // p0's end gives its place on: both p2 and p3 get read ahead.
    held.runAll();
    EXPECT_EQ(reader.startedCount(), 4u);
    EXPECT_FALSE(ahead.take(QStringLiteral("p0")));
    EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p3"))), QByteArray("p3"));
}

// On real threads, taken in order while the reads run: every file's own bytes.
TEST(KivLayerFileReadAhead, ReadsOnOtherThreadsReachTheirTakers) {
    FakeReader reader;
    std::mutex threadsMutex;
    std::vector<std::thread> threads;
    {
        KivLayerFileReadAhead ahead(paths(40), 3, reader.reader(), [&](std::function<void()> task) {
            const std::lock_guard<std::mutex> guard(threadsMutex);
            threads.emplace_back(std::move(task));
        });
        for (int i = 0; i < 40; i += 2)
            EXPECT_EQ(fileOf(ahead.take(QStringLiteral("p%1").arg(i))), QStringLiteral("p%1").arg(i).toUtf8());
    }
    for (auto& thread : threads) thread.join();
}

// The reader the document uses: a file's bytes, stamp and bitmap, or the reason it has none.
TEST(KivLayerFileReadAhead, TheFileReaderGivesTheReasonAFileHasNoBitmap) {
    QTemporaryDir folder;
    const QString garbage = QDir(folder.path()).filePath(QStringLiteral("garbage"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a layer file");
    file.close();

    const KivLayerFileRead unread = KivLayerFileRead::fromPath(QDir(folder.path()).filePath("missing"), true);
    EXPECT_FALSE(unread.file);
    EXPECT_TRUE(unread.readError);

    const KivLayerFileRead undecoded = KivLayerFileRead::fromPath(garbage, true);
    EXPECT_EQ(undecoded.file, QByteArray("not a layer file"));
    EXPECT_TRUE(undecoded.stamp.isValid());
    EXPECT_FALSE(undecoded.bmp);
    EXPECT_TRUE(undecoded.decodeError);

    const KivLayerFileRead undecodedAsked = KivLayerFileRead::fromPath(garbage, false);
    EXPECT_TRUE(undecodedAsked.file);
    EXPECT_FALSE(undecodedAsked.decodeError);

    // Asked for tile blocks, a file that gives none is decoded whole, to the same reason.
    const KivLayerFileRead noTiles = KivLayerFileRead::fromPathIntoTiles(garbage, 512);
    EXPECT_EQ(noTiles.file, QByteArray("not a layer file"));
    EXPECT_FALSE(noTiles.tiles);
    EXPECT_FALSE(noTiles.bmp);
    EXPECT_EQ(noTiles.decodeError.domain(), undecoded.decodeError.domain());
    EXPECT_EQ(noTiles.decodeError.code(), undecoded.decodeError.code());
}

// A layer file of the program's own frame is decoded into tile blocks; one of
// linked blocks (as the lz4 command writes when asked) into its bitmap.
TEST(KivLayerFileReadAhead, TheFileReaderDecodesIntoTilesWhereTheFrameAllows) {
    QTemporaryDir folder;
    QByteArray bmp = bmpBlankData(KivPixelFormat::RGBA8, 700, 600);
    for (qsizetype i = bmpPixelOffsetForFormat(KivPixelFormat::RGBA8); i < bmp.size(); ++i) bmp[i] = char(i * 13);
    const QString own = QDir(folder.path()).filePath(QStringLiteral("own.bmp.lz4"));
    const QString raw = QDir(folder.path()).filePath(QStringLiteral("raw.bmp"));
    const QString linked = QDir(folder.path()).filePath(QStringLiteral("linked.bmp.lz4"));
    for (const auto& [path, bytes] : {std::pair{own, layerFileDataFromBMPData(bmp).value()}, std::pair{raw, bmp}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("lz4"), {"-q", "-f", "-BD", raw, linked}), 0);

    const KivLayerFileRead tiled = KivLayerFileRead::fromPathIntoTiles(own, 512);
    ASSERT_TRUE(tiled.tiles);
    EXPECT_EQ(tiled.tiles->columns(), 2);
    EXPECT_EQ(tiled.tiles->rows(), 2);
    EXPECT_FALSE(tiled.bmp);
    EXPECT_FALSE(tiled.decodeError);
    const KivLayerFileRead whole = KivLayerFileRead::fromPathIntoTiles(linked, 512);
    EXPECT_FALSE(whole.tiles);
    EXPECT_EQ(whole.bmp, bmp);
    EXPECT_TRUE(whole.stamp.isValid());
}

}  // namespace
