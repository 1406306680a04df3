#include "app/documents/MVAbandonedSaves.h"

#include "app/documents/MVFileFormat.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/Document.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFileInfo>

int MVAbandonedSaves::removeInDocumentsFolders() {
    int removed = removeBelowFolder(KivDirectoryUtility::localDocumentsDirectory());
    // Looked at only where it exists: asking the coordinator would make the synced folder, and a
    // synced folder that appears is offered to the painter as a place for documents.
    const QString container = UbiquityContainer::containerPath();
    if (!container.isEmpty())
        removed += removeBelowFolder(QUrl::fromLocalFile(QDir(container).filePath(QStringLiteral("Documents"))));
    return removed;
}

int MVAbandonedSaves::removeBelowFolder(const QUrl& folder) {
    const QString path = folder.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isDir()) return 0;
    int removed = Document::removeAbandonedSavesInFolder(path);
    // Documents are packages, not folders of documents; hidden folders hold no documents.
    for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (entry.suffix() == MVFileFormat::nativeExtension) continue;
        removed += removeBelowFolder(QUrl::fromLocalFile(entry.filePath()));
    }
    return removed;
}
