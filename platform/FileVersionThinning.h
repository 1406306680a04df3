#pragma once

#include "platform/FileVersion.h"

#include <QDateTime>
#include <QList>

// Which earlier states of an item to keep, as the desktop's own version
// stores keep them: every state of the last hour, then the newest of each
// hour for a day, of each day for 30 days, and of each week before that
// (hours, days and weeks counted in UTC, weeks from Monday), so that a state
// kept for its hour is the one kept later for its day and its week. Their
// total is bounded too, the oldest going first. Unresolved conflicts are
// someone else's work and never thinned.
class FileVersionThinning {
public:
    // The states `versions` holds that the schedule no longer keeps at `now`.
    static QList<FileVersion> versionsPastTheSchedule(const QList<FileVersion>& versions, const QDateTime& now);
    // The oldest states that take the total of `versions` (newest first)
    // past `maximumBytes`; the newest state always stays.
    static QList<FileVersion> versionsPastTheBound(const QList<FileVersion>& versions, qint64 maximumBytes);
    // The bytes a stored state takes: its file and its thumbnail.
    static qint64 sizeOfVersion(const FileVersion& version);

private:
    FileVersionThinning() = delete;
};
