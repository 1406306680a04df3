/*
 * Converts the parsed document to its dictionary form and stores the merged image. The layer tree
 * is rebuilt by walking the flat record list from its end, with one shared index handed down
 * through the recursion. Pixels go either to the callback, under a generated name, or to a
 * temporary file, and the dictionary then tells which of the two was used.
 */
#include "formats/psd/OVPhotoshopDocument.h"

#include "engine/storage/KivStorageManager.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

QVariantMap OVPhotoshopDocument::toDictionaryWithLayerParsing(bool parseLayers) const {
    QVariantMap dictionary{{QStringLiteral("height"), height},
                           {QStringLiteral("width"), width},
                           {QStringLiteral("depth"), depth},
                           {QStringLiteral("numberOfChannels"), numberOfChannelsInImage},
                           {QStringLiteral("colorMode"), colorMode},
                           {QStringLiteral("containsAlpha"), containsAlpha},
                           {QStringLiteral("resolution"), resolution}};
    if (parseLayers) {
        // The last record is the top-most layer; with no layers the index is -1 and the list comes
        // out empty.
        int64_t index = int64_t(layers.size()) - 1;
        dictionary.insert(QStringLiteral("layers"), serializeLayersStartingAtIndex(index));
    }
    insertPixelsLocation(dictionary, QStringLiteral("completeImageDataPath"), completeImageDataPath, tempName,
                         colorMode, numberOfChannelsInImage, false);
    return dictionary;
}

void OVPhotoshopDocument::insertPixelsLocation(QVariantMap& dictionary, const QString& pathKey, const QString& path,
                                               const QString& tempName, uint32_t colorMode, uint16_t channels,
                                               bool isMask) {
    // A file path wins over a callback name; with neither, nothing is inserted.
    if (!path.isEmpty()) {
        dictionary.insert(pathKey, path);
    } else if (!tempName.isEmpty()) {
        dictionary.insert(QStringLiteral("tempName"), tempName);
        dictionary.insert(QStringLiteral("psdColorMode"), colorMode);
        dictionary.insert(QStringLiteral("psdNumberOfChannels"), channels);
        dictionary.insert(QStringLiteral("isMask"), isMask);
    }
}

// Types 1 and 2 open a folder and type 3 ends one. For the records end, A, folder, B (index 0 to
// 3), the walk appends B, then the folder, whose recursive call takes A and the end record and
// stops. The end record thus stays in the folder's list as its last entry.
QVariantList OVPhotoshopDocument::serializeLayersStartingAtIndex(int64_t& index) const {
    QVariantList level;
    while (index >= 0 && index < int64_t(layers.size())) {
        const OVLayer& layer = layers[std::size_t(index)];
        QVariantMap dictionary = layer.toDictionary();
        // Moved on before the recursion so that the nested call starts at the folder's first
        // child. As the index is a reference, this level resumes after everything the nested call
        // used.
        --index;
        if (layer.type == 1 || layer.type == 2) {
            dictionary.insert(QStringLiteral("layers"), serializeLayersStartingAtIndex(index));
            level.append(dictionary);
        } else {
            level.append(dictionary);
            if (layer.type == 3) break;
        }
    }
    return level;
}

void OVPhotoshopDocument::setCompleteImageData(const QByteArray& pixels) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (tempDataBlock) {
        // The name has to be set before the dictionary is built, since the callback learns it from
        // there. Layers are left out of that dictionary.
        tempName = QStringLiteral("completeImageData/") + uuid;
        tempDataBlock(toDictionaryWithLayerParsing(false), pixels);
    } else {
        completeImageDataPath = saveTemporaryData(QStringLiteral("completeImageData"), uuid, pixels);
    }
}

QString OVPhotoshopDocument::saveTemporaryData(const QString& folder, const QString& name, const QByteArray& data) {
    const QDir directory(QDir(KivStorageManager::sharedInstance().temporaryDirectory()).filePath(folder));
    if (!directory.mkpath(QStringLiteral("."))) return QString();
    const QString path = directory.filePath(name);
    // QSaveFile puts the data at the path on `commit()`, so a failed open or write leaves no
    // partial file there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) return QString();
    return path;
}
