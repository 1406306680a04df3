/*
 * Moves a small document package with ItemMove and compares its files, times and hidden neighbours
 * before and after. One test crosses between two file systems in both directions, one makes the
 * copy fail in three ways, and one starts this program a second time, lets it stop at a chosen
 * step and kills it there. That second program is the first TEST below, steered by environment
 * variables and answering on standard output. A failed or killed move must leave a whole package
 * in view, and after a kill the sweep must clear the hidden temporaries.
 */
#include "platform/ItemMove.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <map>
#include <string>

namespace {

// A document package: a few layer files, one large enough to be cut short.
void writePackage(const QString& path) {
    QDir().mkpath(path + "/Data");
    QDir().mkpath(path + "/Layers");
    // An ASSERT that fails in here returns from this lambda only, so the remaining files are still
    // written and the calling test goes on with the failure recorded.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(path).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    write("Data/data.json", "{\"layers\": 3}");
    QByteArray big(300 * 1024, 0);
    // The i / 1024 term shifts the pattern by one in each following KiB: byte 0 is 0, while byte
    // 1024 is 7168 + 1, which is 1 modulo 256. A KiB block repeated or swapped with its neighbour
    // would therefore change the comparison.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1024);
    write("Layers/A.bmp.lz4", big);
    write("Layers/B.bmp.lz4", "layer B");
    write("Layers/C.bmp.lz4", "layer C");
}

// Every file below the item by relative path, with its bytes.
std::map<QString, QByteArray> contentsOf(const QString& path) {
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a temporary left inside the package shows up as an extra
    // key. Folders are not recorded: an empty folder gives an empty map.
    QDirIterator entries(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString file = entries.next();
        QFile reader(file);
        // A file that cannot be opened gets no key, so it appears as a missing file in a
        // comparison.
        if (reader.open(QIODevice::ReadOnly)) files[QDir(path).relativeFilePath(file)] = reader.readAll();
    }
    return files;
}

// Looks at the folder itself, not below it. NoDotAndDotDot is needed because "." and ".." would
// pass the leading-dot test.
QStringList hiddenEntries(const QString& folder) {
    QStringList hidden;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith('.')) hidden << name;
    return hidden;
}

// Tells file systems apart by device number. A failed stat gives 0, so two failures compare as
// equal and the cross-device test is skipped.
dev_t deviceOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_dev : 0;
}

// The second program of the kill tests: this test program started again with
// these variables set. It moves by copying and, at the named step's given
// occurrence, says "stopped" and waits for a line on its input (it is killed there).
const char* const FromVariable = "MORVESSAN_MOVE_FROM";
const char* const ToVariable = "MORVESSAN_MOVE_TO";
// The step travels as the decimal text of its enum value; both processes run the same executable,
// so the numbers agree.
const char* const StepVariable = "MORVESSAN_MOVE_STEP";
const char* const OccurrenceVariable = "MORVESSAN_MOVE_OCCURRENCE";

}  // namespace

TEST(ItemMoveSecondProgram, MovesByCopyingAndStopsAtTheNamedStep) {
    // An ordinary run of all tests has no such variable and passes over this one.
    if (!qEnvironmentVariableIsSet(FromVariable)) GTEST_SKIP() << "the second program's part of the kill tests";
    const int step = qEnvironmentVariableIntValue(StepVariable);
    int occurrences = qEnvironmentVariableIntValue(OccurrenceVariable);
    ItemMove::setStepObserver([&](ItemMove::Step reached) {
        // The counter goes down only at the named step, because the first condition returns early
        // for others. With occurrence 2 the first hit leaves 1 and returns, the second leaves 0
        // and stops.
        if (static_cast<int>(reached) != step || --occurrences > 0) return;
        // std::endl flushes; without it the word could stay in the buffer of the pipe while the
        // parent waits for it.
        std::cout << "stopped" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    });
    QString reason;
    EXPECT_TRUE(ItemMove::moveByCopying(qEnvironmentVariable(FromVariable), qEnvironmentVariable(ToVariable), &reason))
        << reason.toStdString();
    // The observer refers to locals of this test, so it is taken away before they go out of scope.
    ItemMove::setStepObserver(nullptr);
}

TEST(ItemMoveTest, AMoveOntoAnotherFileSystemArrivesWholeWithItsTimesAndLeavesNoTemporary) {
    QTemporaryDir shared(QStringLiteral("/dev/shm/morvessan-move-XXXXXX"));
    const QString local = testsupport::makeTemporaryDirectory();
    ASSERT_TRUE(shared.isValid());
    if (deviceOf(shared.path()) == deviceOf(local)) GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    // Both directions are tried, since either side may differ in what its file system supports.
    for (const auto& [from, to] : {std::pair{shared.path(), local}, std::pair{local, shared.path()}}) {
        const QString source = from + "/Sky.morvessan";
        writePackage(source);
        const auto before = contentsOf(source);
        const QDateTime saved = QFileInfo(source + "/Layers/B.bmp.lz4").lastModified();
        QString reason;
        ASSERT_TRUE(ItemMove::moveItem(source, to + "/Sky.morvessan", &reason)) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(contentsOf(to + "/Sky.morvessan"), before);
        EXPECT_EQ(QFileInfo(to + "/Sky.morvessan/Layers/B.bmp.lz4").lastModified(), saved);
        EXPECT_EQ(hiddenEntries(from), QStringList());
        EXPECT_EQ(hiddenEntries(to), QStringList());
        // The next round writes its source at this very path, so the package that arrived has to
        // go first.
        QDir(to + "/Sky.morvessan").removeRecursively();
    }
}

TEST(ItemMoveTest, AFailedCopyLeavesTheSourceAsItWasAndNothingAtTheDestination) {
    const QString folder = testsupport::makeTemporaryDirectory();
    const QString source = folder + "/Sky.morvessan";
    writePackage(source);
    const auto before = contentsOf(source);
    QDir().mkpath(folder + "/Moved");
    QFile file(folder + "/NotAFolder");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir().mkpath(folder + "/Taken/Sky.morvessan");

    struct Case {
        const char* name;
        QString destination;
        rlim_t sizeLimit;  // RLIM_INFINITY for none
        int code;
    };
    // The limit is 102400 bytes and layer A has 307200, so the write fails part of the way through
    // that file. The other two fail because of what already stands at the destination: a plain
    // file used as a folder, and a folder of the same name.
    const Case cases[] = {
        {"a file-size limit below the largest layer", folder + "/Moved/Sky.morvessan", 100 * 1024, EFBIG},
        {"a file where the folder should be", folder + "/NotAFolder/Sky.morvessan", RLIM_INFINITY, ENOTDIR},
        {"an existing item of that name", folder + "/Taken/Sky.morvessan", RLIM_INFINITY, EEXIST},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process, which would take the whole test program down.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
        rlimit limited = saved;
        // Lowering just the soft limit lets an unprivileged process raise it again afterwards.
        limited.rlim_cur = test.sizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        QString reason;
        int code = 0;
        // The result is kept and checked later: the limit holds for the whole process, so it is
        // lifted before anything else, including test output, is written.
        const bool moved = ItemMove::moveByCopying(source, test.destination, &reason, &code);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(moved);
        EXPECT_EQ(code, test.code) << reason.toStdString();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(contentsOf(source), before);
        EXPECT_EQ(hiddenEntries(QFileInfo(test.destination).path()), QStringList());
    }
    EXPECT_EQ(QDir(folder + "/Moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The folder was made empty, so a file found below it could only come from the refused move.
    EXPECT_EQ(contentsOf(folder + "/Taken/Sky.morvessan").size(), 0u);
}

TEST(ItemMoveTest, AMoverKilledAtAnyStepLeavesOneWholeItemInViewAndTheSweepClearsTheRest) {
    struct Case {
        const char* name;
        ItemMove::Step step;
        // Counted from 1, as the second program counts down to zero.
        int occurrence;
        bool sourceInView;
        bool destinationInView;
    };
    // The cases follow the order of a move. With two of the four files copied only the source is
    // visible; once the copy is in place both are; after the source is set aside only the
    // destination is, even with three source entries already removed.
    const Case cases[] = {
        {"half-way through the copy", ItemMove::Step::CopiedFile, 2, true, false},
        {"with the copy in place", ItemMove::Step::MovedIntoPlace, 1, true, true},
        {"with the source set aside", ItemMove::Step::SetSourceAside, 1, false, true},
        {"half-way through removing the source", ItemMove::Step::RemovedSourceEntry, 3, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString folder = testsupport::makeTemporaryDirectory();
        QDir().mkpath(folder + "/Cloud");
        const QString source = folder + "/Sky.morvessan";
        const QString destination = folder + "/Cloud/Sky.morvessan";
        writePackage(source);
        const auto before = contentsOf(source);

        QProcess mover;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(FromVariable, source);
        environment.insert(ToVariable, destination);
        environment.insert(StepVariable, QString::number(static_cast<int>(test.step)));
        environment.insert(OccurrenceVariable, QString::number(test.occurrence));
        // Under a sharded run GoogleTest could give the single filtered test to another shard, and
        // the second program would then run nothing.
        environment.remove("GTEST_SHARD_INDEX");
        environment.remove("GTEST_TOTAL_SHARDS");
        mover.setProcessEnvironment(environment);
        mover.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ItemMoveSecondProgram.MovesByCopyingAndStopsAtTheNamedStep"});
        // The word may arrive in pieces, so output is gathered until it is complete. The loop also
        // ends when the wait times out or the process exits, and the ASSERT catches that.
        QByteArray output;
        while (!output.contains("stopped") && mover.waitForReadyRead(60000)) output += mover.readAllStandardOutput();
        ASSERT_TRUE(output.contains("stopped"));

        // A running move's temporaries are its own: a sweep now leaves them.
        const QStringList running = hiddenEntries(folder) + hiddenEntries(folder + "/Cloud");
        EXPECT_EQ(ItemMove::removeStaleTemporaries(folder), 0);
        EXPECT_EQ(hiddenEntries(folder) + hiddenEntries(folder + "/Cloud"), running);

        mover.kill();  // SIGKILL
        mover.waitForFinished(60000);
        // Confirms that the signal ended the mover, not a normal exit after finishing the move.
        EXPECT_EQ(mover.exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(QFileInfo::exists(source), test.sourceInView);
        EXPECT_EQ(QFileInfo::exists(destination), test.destinationInView);
        if (test.sourceInView) {
            EXPECT_EQ(contentsOf(source), before);
        }
        if (test.destinationInView) {
            EXPECT_EQ(contentsOf(destination), before);
        }
        // The sweep is given the outer folder alone and must also clear what was left in Cloud
        // below it.
        ItemMove::removeStaleTemporaries(folder);
        EXPECT_EQ(hiddenEntries(folder), QStringList());
        EXPECT_EQ(hiddenEntries(folder + "/Cloud"), QStringList());
    }
}

// Each refused name breaks one part of the pattern: the leading dot, the word before the id, or
// the id itself.
TEST(ItemMoveTest, OnlyAMovesOwnHiddenNamesCountAsTemporaries) {
    EXPECT_TRUE(ItemMove::isTemporaryName(".Sky.morvessan.moving-0b7c3a52-1f0e-4c43-9a57-5ab1d0e2f3c4"));
    EXPECT_TRUE(ItemMove::isTemporaryName(".Sky.morvessan.moved-0b7c3a52-1f0e-4c43-9a57-5ab1d0e2f3c4"));
    EXPECT_FALSE(ItemMove::isTemporaryName("Sky.morvessan.moving-0b7c3a52-1f0e-4c43-9a57-5ab1d0e2f3c4"));
    EXPECT_FALSE(ItemMove::isTemporaryName(".Sky.morvessan.saving-0b7c3a52-1f0e-4c43-9a57-5ab1d0e2f3c4"));
    EXPECT_FALSE(ItemMove::isTemporaryName(".Sky.morvessan.moving-notanid"));
}
