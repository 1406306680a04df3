// Writes the bundle's built-in brush groups into a folder, one group file per
// group, made by the brush library's own group builders:
//   morvessan_brush_groups <output folder>
// The bundle pictures the brushes name must be drawn first (tools/presetimages).
// Exits with 1, naming the group, when a file cannot be written or a picture is
// missing, so a build never ships a group that is not whole.

#include "engine/presets/KivBrushRecipe.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "engine/properties/KivPresetContainer.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Cannot make %s\n", argv[1]);
        return 1;
    }

    // The library runs in a scratch installation of its own: nothing of the
    // user's folders is read or written.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "No scratch folder\n");
        return 1;
    }
    const QDir root(scratch.path());
    KivDirectoryUtility::Locations places = KivDirectoryUtility::defaultLocations();
    places.documents = root.filePath(QStringLiteral("documents"));
    places.library = root.filePath(QStringLiteral("library"));
    places.applicationSupport = root.filePath(QStringLiteral("support"));
    places.caches = root.filePath(QStringLiteral("caches"));
    places.temporary = root.filePath(QStringLiteral("tmp"));
    for (const QString& path : {places.documents, places.library, places.applicationSupport, places.caches, places.temporary})
        QDir().mkpath(path);
    KivDirectoryUtility::setLocations(places);
    UserDefaults::setStandardUserDefaultsPath(root.filePath(QStringLiteral("defaults.json")));
    KivPresetContainer::setBundleResourcesDirectory(root.filePath(QStringLiteral("bundle")));

    KivImagesPresetContainer::registerStampAndPatternLibraries();
    const auto library = KivBrushesPresetContainer::shared();
    if (!library) {
        std::fprintf(stderr, "No brush library\n");
        return 1;
    }
    int status = 0;
    for (const auto& group : KivBrushesPresetContainer::builtinGroups()) {
        KivBrushRecipe::clearMissingPictures();
        const QString file = folder.filePath(group.fileName + QLatin1Char('.') + library->fileExtension());
        Error error;
        if (!(library.get()->*group.build)(QUrl::fromLocalFile(file), &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(group.fileName), qPrintable(error.localizedDescription()));
            status = 1;
        } else if (!KivBrushRecipe::missingPictures().isEmpty()) {
            std::fprintf(stderr, "%s: missing pictures %s\n", qPrintable(group.fileName),
                         qPrintable(KivBrushRecipe::missingPictures().join(QStringLiteral(", "))));
            QFile::remove(file);
            status = 1;
        }
    }
    KivPresetManager::resetSharedInstance();
    return status;
}
