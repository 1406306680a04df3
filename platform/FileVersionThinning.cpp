#include "platform/FileVersionThinning.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

constexpr qint64 HourSeconds = 3600;
constexpr qint64 DaySeconds = 24 * HourSeconds;
constexpr qint64 WeekSeconds = 7 * DaySeconds;
constexpr qint64 MonthDays = 30;
// 1970-01-01 was a Thursday: weeks counted from Monday start 3 days before it.
constexpr qint64 MondayOffsetSeconds = 3 * DaySeconds;

// The period a state falls in at `now`: its tier and the index of its hour,
// day or week; every state of the last hour has a period of its own.
std::pair<int, qint64> periodOf(const FileVersion& version, qint64 now, qsizetype index) {
    const qint64 saved = version.modificationDate.toSecsSinceEpoch();
    const qint64 age = now - saved;
    if (age <= HourSeconds) return {0, index};
    if (age <= DaySeconds) return {1, saved / HourSeconds};
    if (age <= MonthDays * DaySeconds) return {2, saved / DaySeconds};
    return {3, (saved + MondayOffsetSeconds) / WeekSeconds};
}

}  // namespace

QList<FileVersion> FileVersionThinning::versionsPastTheSchedule(const QList<FileVersion>& versions,
                                                               const QDateTime& now) {
    QList<FileVersion> ordered;
    for (const FileVersion& version : versions)
        if (!version.conflict && !version.current) ordered.append(version);
    // Newest first: the first state met in a period is the one it keeps.
    std::stable_sort(ordered.begin(), ordered.end(), [](const FileVersion& a, const FileVersion& b) {
        return b.modificationDate < a.modificationDate;
    });
    QSet<std::pair<int, qint64>> taken;
    QList<FileVersion> past;
    const qint64 seconds = now.toSecsSinceEpoch();
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const auto period = periodOf(ordered[i], seconds, i);
        if (taken.contains(period)) {
            past.append(ordered[i]);
        } else {
            taken.insert(period);
        }
    }
    return past;
}

QList<FileVersion> FileVersionThinning::versionsPastTheBound(const QList<FileVersion>& versions, qint64 maximumBytes) {
    QList<FileVersion> ordered;
    for (const FileVersion& version : versions)
        if (!version.conflict && !version.current) ordered.append(version);
    std::stable_sort(ordered.begin(), ordered.end(), [](const FileVersion& a, const FileVersion& b) {
        return b.modificationDate < a.modificationDate;
    });
    qint64 total = 0;
    for (const FileVersion& version : ordered) total += sizeOfVersion(version);
    QList<FileVersion> past;
    for (qsizetype i = ordered.size() - 1; i > 0 && total > maximumBytes; --i) {
        total -= sizeOfVersion(ordered[i]);
        past.append(ordered[i]);
    }
    return past;
}

qint64 FileVersionThinning::sizeOfVersion(const FileVersion& version) {
    qint64 size = QFileInfo(version.url.toLocalFile()).size();
    if (version.hasThumbnail()) size += QFileInfo(version.thumbnailURL.toLocalFile()).size();
    return size;
}
