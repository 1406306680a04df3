#pragma once

#include <QString>
#include <QUrl>

// Every directory of the application, computed once and kept for the run;
// those marked below are created on first use. A directory that cannot be
// created gives an empty URL, and the next call tries again.
//
// Locations (XDG): documents in the user's documents folder under the
// application's name, application support in the user's data directory,
// caches in the user's cache directory. Temporary files live in a directory of
// this process inside a directory of the user (mode 0700) in the system's
// temporary folder, so that instances running at the same time never touch
// each other's files; removeAbandonedTemporaryDirectories() deletes what
// instances that no longer run left behind.
class KivDirectoryUtility {
public:
    // Where the base directories are; tests point them at a temporary folder.
    struct Locations {
        QString documents;           // the application's documents
        QString library;             // the user's library (parent of support and caches)
        QString applicationSupport;  // the user's data directory
        QString caches;              // the user's cache directory
        QString temporary;           // the system's temporary folder
        qint64 processId = 0;        // the instance owning the process directory; 0: this process
    };
    static Locations defaultLocations();
    // Replaces the locations and forgets every cached directory; for tests.
    static void setLocations(const Locations& locations);
    // Back to the default locations, forgetting every cached directory.
    static void reset();

    static QUrl localDocumentsDirectory();       // documents (not created)
    static QUrl localDocumentsInboxDirectory();  // documents/"Inbox" (not created)
    static QUrl userResourcesDirectory();        // documents/"User Resources" (created)
    static QUrl usersFontsDirectory();           // documents/"User Resources"/"Fonts" (created)
    static QUrl libraryDirectory();              // library (not created)
    static QUrl applicationSupportDirectory();   // application support/bundle identifier (created)
    static QUrl cachesDirectory();               // caches/bundle identifier (created)
    static QUrl rootTemporaryDirectory();        // this process's temporary directory (created, mode 0700)
    static QUrl temporaryMorvessanDirectory();   // root temporary/app name (created)
    static QUrl temporaryDirectory();            // the same as temporaryMorvessanDirectory
    static QUrl outboxDirectory();               // root temporary/app name/"Outbox" (created, result not checked)
    static QUrl temporaryInboxDirectory();       // root temporary/bundle identifier + "-Inbox" (created)
    // A new, uniquely named directory in the root temporary directory on every
    // call; the caller deletes it. Empty on failure.
    static QUrl uniqueTemporarySubdirectory();

    static QString appName();           // "Morvessan"
    static QString bundleIdentifier();  // "org.morvessan.Morvessan"

    // The user's directory that holds the process directories of all running
    // instances: <temporary>/<bundle identifier>-<user id>. Created with mode
    // 0700; refused (empty) when it exists but is not a directory of this user
    // or is a symbolic link.
    static QString userTemporaryPath();
    // Deletes the process directories whose instance no longer runs (its
    // process id names no live process); leaves this instance's, live
    // instances' and unknown entries alone. Returns how many were deleted.
    static int removeAbandonedTemporaryDirectories();

private:
    KivDirectoryUtility() = delete;
};
