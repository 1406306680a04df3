/*
 * Builds the paths of the segment folders and creates them on the way. The lookups by identifier
 * go through `createDocumentVideoTemporaryDirectoryWithIdentifier` for the document's own folder
 * and then add a fixed subfolder name. A failure at one step comes out as an empty URL, which the
 * next step passes on, so callers need to test only the final result.
 */
#include "app/documents/MVVideoDirectory.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "foundation/KivDirectoryUtility.h"

#include <QDir>

const QString MVVideoDirectory::FromDocumentFolderName = QStringLiteral("FromDocument");
const QString MVVideoDirectory::NewVideoFolderName = QStringLiteral("newVideo");
const QString MVVideoDirectory::VideosFolderName = QStringLiteral("Videos");

namespace {

QUrl createdFolder(const QString& path) {
    // `mkpath` also succeeds when the folder is already there, so asking repeatedly does no harm.
    return QDir().mkpath(path) ? QUrl::fromLocalFile(path) : QUrl();
}

}  // namespace

QString MVVideoDirectory::activeDocumentIdentifier() {
    const auto controller = MVDocumentController::sharedDocumentController();
    const auto document = controller ? controller->activeMVDocument() : nullptr;
    return document ? document->runtimeIdentifier() : QString();
}

QUrl MVVideoDirectory::createDocumentVideoTemporaryDirectoryWithIdentifier(const QString& identifier) {
    // With an empty identifier the answer depends on which document is active at the moment of the
    // call.
    const QString name = identifier.isEmpty() ? activeDocumentIdentifier() : identifier;
    // The identifier names one folder level; anything else is refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QUrl();
    const QUrl temporary = KivDirectoryUtility::temporaryDirectory();
    if (temporary.isEmpty()) return QUrl();
    return createdFolder(QDir(temporary.toLocalFile()).filePath(name));
}

QUrl MVVideoDirectory::createTemporaryDirectoryForVideoFiles(const QUrl& folder, const QString& title) {
    // An empty URL would become an empty path, which QDir takes for the working directory.
    if (folder.isEmpty()) return QUrl();
    return createdFolder(QDir(folder.toLocalFile()).filePath(title));
}

QUrl MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(const QString& identifier) {
    // For the identifier "A1" this gives "A1/FromDocument" below the temporary folder.
    return createTemporaryDirectoryForVideoFiles(createDocumentVideoTemporaryDirectoryWithIdentifier(identifier),
                                                 FromDocumentFolderName);
}

QUrl MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(const QString& identifier) {
    return createTemporaryDirectoryForVideoFiles(createDocumentVideoTemporaryDirectoryWithIdentifier(identifier),
                                                 NewVideoFolderName);
}

QUrl MVVideoDirectory::createVideosSubdirectory(const QUrl& package) {
    return createTemporaryDirectoryForVideoFiles(package, VideosFolderName);
}
