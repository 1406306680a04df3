/*
 * Finds a bundle picture by name and loads it. Nothing is cached, so each call looks at the disk
 * again.
 */
#include "engine/presets/KivBundleImages.h"

#include "engine/properties/KivPresetContainer.h"

#include <QDir>
#include <QFileInfo>

QString KivBundleImages::pathForName(const QString& name) {
    if (name.isEmpty()) return {};
    // "Circle1" becomes "Circle1.png", while a name with a dot inside, such as "a.b", counts as
    // having an extension and stays unchanged.
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    const QStringList folders = {
        QDir(KivPresetContainer::bundleResourcesDirectory()).filePath(QStringLiteral("PresetImages")),
#ifdef MORVESSAN_PRESET_IMAGES_DIR
        QStringLiteral(MORVESSAN_PRESET_IMAGES_DIR),
#endif
    };
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QImage KivBundleImages::imageNamed(const QString& name) {
    const QString path = pathForName(name);
    return path.isEmpty() ? QImage() : QImage(path);
}
