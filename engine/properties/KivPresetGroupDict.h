#pragma once

#include <QString>
#include <QUrl>

// One group file as the group lists show it.
struct KivPresetGroupDict {
    QUrl url;
    // "builtint/<file name>" for a group of the application, "custom/<file name>" for the user's.
    QString uniqId;
    // The file name without its extension (both).
    QString title;
    QString filename;
    // Whether the list it came from is the user's custom groups.
    bool custom = false;

    friend bool operator==(const KivPresetGroupDict&, const KivPresetGroupDict&) = default;
};
