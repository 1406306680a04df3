#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Knows the folder that holds the user's documents at the moment (the cloud
// documents folder when cloud storage is on and available, else the local
// documents folder) and names new document files there without overwriting
// existing ones. No state: every call reflects the settings of that moment.
// Main thread.
class MVDirectoryCoordinator {
public:
    static std::shared_ptr<MVDirectoryCoordinator> sharedCoordinator();

    // Cloud storage chosen by the user and its container reachable.
    bool isiCloudAvailable() const;
    // The "Documents" folder of the cloud container.
    static QUrl iCloudDocumentsURL();
    // The current documents folder, created when missing; empty when it cannot be made.
    QUrl currentDocumentsDirectory() const;
    // `name` (then "name 2", "name 3", ...) with the type's extension in the
    // current documents folder, or in `parentDirectory` when one is given.
    QUrl uniqueDocumentURL(const QString& name, const QString& withFileType) const;
    QUrl uniqueDocumentURL(const QString& name, const QUrl& parentDirectory, const QString& withFileType) const;
};
