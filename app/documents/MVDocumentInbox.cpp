#include "app/documents/MVDocumentInbox.h"

#include "foundation/KivDirectoryUtility.h"

#include <QDir>
#include <QFileInfo>

bool MVDocumentInbox::itemLocatedInInbox(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QFileInfo item(url.toLocalFile());
    // A symbolic link is judged by where it lies, not by what it points to.
    const QString folder = QFileInfo(item.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || !item.exists()) return false;
    for (const QUrl& inbox :
         {KivDirectoryUtility::localDocumentsInboxDirectory(), KivDirectoryUtility::temporaryInboxDirectory()}) {
        if (inbox.isEmpty()) continue;
        const QString path = QFileInfo(inbox.toLocalFile()).canonicalFilePath();
        if (!path.isEmpty() && path == folder) return true;
    }
    return false;
}
