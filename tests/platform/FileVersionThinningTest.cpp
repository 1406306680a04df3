/*
 * Checks which states of an item are due for removal, by age and by total size. Both functions
 * under test take a list of states and return those to drop, so the tests compare the returned
 * names or times with the expected ones. The schedule test needs dates only and makes no files,
 * while the size test writes real files because sizes are measured on disk. Conflict states are in
 * both lists and must never be among those dropped.
 */
#include "platform/FileVersionThinning.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

FileVersion stateAt(const QString& utc, bool conflict = false) {
    FileVersion version;
    version.url = QUrl::fromLocalFile("/versions/" + utc + (conflict ? " conflict" : "") + ".morvessan");
    version.modificationDate = QDateTime::fromString(utc, Qt::ISODate);
    // A string without an offset is parsed as local time. This keeps the same clock figures but
    // declares them UTC, so the hour and day limits do not shift with the machine's zone.
    version.modificationDate.setTimeSpec(Qt::UTC);
    version.current = false;
    version.conflict = conflict;
    return version;
}

// Sorted, so two lists compare equal whatever order their states came in; a conflict is marked to
// keep it apart from a plain state of the same time.
QStringList timesOf(const QList<FileVersion>& versions) {
    QStringList times;
    for (const FileVersion& version : versions)
        times << version.modificationDate.toString("yyyy-MM-ddTHH:mm:ss") + (version.conflict ? " conflict" : "");
    times.sort();
    return times;
}

}  // namespace

TEST(FileVersionThinning, EveryStateOfTheLastHourThenOneAnHourADayAWeek) {
    const QDateTime now = stateAt("2026-06-15T12:00:00").modificationDate;  // a Monday
    struct Case {
        const char* time;
        bool kept;
        bool conflict = false;
    };
    // For the weeks, 4 May 2026 is a Monday: its 00:30 state yields to that of 6 May, while 3 May
    // 23:30, an hour earlier, is the newest of the week before. 17 May 08:00 is 29 days and 4
    // hours old, so it still counts by day.
    const Case cases[] = {
        // The last hour: every one.
        {"2026-06-15T11:50:00", true}, {"2026-06-15T11:40:00", true}, {"2026-06-15T11:05:00", true},
        // A day: the newest of each hour.
        {"2026-06-15T10:50:00", true}, {"2026-06-15T10:20:00", false}, {"2026-06-15T09:55:00", true},
        {"2026-06-14T13:00:00", false}, {"2026-06-14T13:30:00", true},
        // 30 days: the newest of each day.
        {"2026-06-13T12:00:00", true}, {"2026-06-13T09:00:00", false}, {"2026-06-12T12:00:00", true},
        {"2026-05-17T08:00:00", true},
        // Before: the newest of each week, weeks starting on Monday.
        {"2026-05-06T10:00:00", true}, {"2026-05-04T00:30:00", false}, {"2026-05-03T23:30:00", true},
        {"2026-04-20T10:00:00", true},
        // Someone else's state is never thinned.
        {"2026-05-05T10:00:00", true, true}, {"2026-06-15T10:10:00", true, true},
    };
    QList<FileVersion> versions;
    QStringList expectedPast;
    for (const Case& test : cases) {
        versions << stateAt(test.time, test.conflict);
        if (!test.kept) expectedPast << QString(test.time);
    }
    expectedPast.sort();
    EXPECT_EQ(timesOf(FileVersionThinning::versionsPastTheSchedule(versions, now)), expectedPast);

    // Thinning again later keeps a subset of what was kept: the state kept for
    // its hour is the one kept for its day, then for its week.
    QList<FileVersion> kept = versions;
    for (const FileVersion& past : FileVersionThinning::versionsPastTheSchedule(versions, now)) kept.removeAll(past);
    // kept is thinned again from round to round, while fromAll starts from the full list each
    // time. Equal results show that thinning often loses nothing that thinning once would have
    // kept.
    for (const int days : {1, 2, 31, 40, 60}) {
        SCOPED_TRACE(days);
        const QList<FileVersion> past = FileVersionThinning::versionsPastTheSchedule(kept, now.addDays(days));
        QList<FileVersion> fromAll = FileVersionThinning::versionsPastTheSchedule(versions, now.addDays(days));
        QList<FileVersion> keptFromAll = versions;
        for (const FileVersion& version : fromAll) keptFromAll.removeAll(version);
        QList<FileVersion> keptNow = kept;
        for (const FileVersion& version : past) keptNow.removeAll(version);
        EXPECT_EQ(timesOf(keptNow), timesOf(keptFromAll));
        kept = keptNow;
    }
}

TEST(FileVersionThinning, TheOldestGoPastTheBoundButTheNewestAlwaysStays) {
    const QDir folder(testsupport::makeTemporaryDirectory());
    QList<FileVersion> versions;
    // Newest first: 40, 30, 20 and 10 bytes, the second with a 5-byte thumbnail, and a large conflict.
    const int sizes[] = {40, 30, 20, 10};
    for (int i = 0; i < 4; ++i) {
        // i = 0 gives 13:00 and i = 3 gives 10:00, so a higher file name means an older state.
        FileVersion version = stateAt(QStringLiteral("2026-06-15T1%1:00:00").arg(3 - i));
        version.url = QUrl::fromLocalFile(folder.filePath(QString::number(i)));
        QFile file(version.url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(sizes[i], 'x'));
        if (i == 1) {
            version.thumbnailURL = QUrl::fromLocalFile(folder.filePath("thumbnail"));
            QFile thumbnail(version.thumbnailURL.toLocalFile());
            ASSERT_TRUE(thumbnail.open(QIODevice::WriteOnly));
            thumbnail.write("12345");
        }
        versions << version;
    }
    // Older than the four states above, yet none of the results below names it.
    FileVersion conflict = stateAt("2026-06-15T09:00:00", true);
    conflict.url = QUrl::fromLocalFile(folder.filePath("conflict"));
    QFile file(conflict.url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    versions << conflict;
    // The thumbnail counts: 30 + 5 bytes.
    EXPECT_EQ(FileVersionThinning::sizeOfVersion(versions[1]), 35);

    const auto past = [&](qint64 bound) {
        QStringList names;
        for (const FileVersion& version : FileVersionThinning::versionsPastTheBound(versions, bound))
            names << version.url.fileName();
        return names;
    };
    // 40 + 35 + 20 + 10 is 105, and a total equal to the bound is allowed. One byte less drops
    // "3", the oldest, which leaves 95.
    EXPECT_EQ(past(105), QStringList());
    EXPECT_EQ(past(104), QStringList({"3"}));
    // Without "3" and "2" the total is 40 + 35 = 75, just within the bound; at 74 "1" goes as
    // well.
    EXPECT_EQ(past(75), QStringList({"3", "2"}));
    EXPECT_EQ(past(74), QStringList({"3", "2", "1"}));
    EXPECT_EQ(past(0), QStringList({"3", "2", "1"}));  // the newest stays
}
