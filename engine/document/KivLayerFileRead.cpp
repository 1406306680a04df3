/*
 * Reads a layer file from disk and turns it into a bitmap or straight into tiles. Failures to read
 * go to readError and failures to decode to decodeError, so callers can tell them apart.
 */
#include "engine/document/KivLayerFileRead.h"

#include "engine/storage/KivStorage2BMP.h"
#include "foundation/CocoaErrors.h"

#include <QFile>

namespace {
Error fileError(qint64 code, const QString& path, const QString& reason) {
    return Error(NSCocoaErrorDomain, code, {{Error::FilePathKey, path}, {Error::LocalizedFailureReasonKey, reason}});
}
}  // namespace

KivLayerFileRead KivLayerFileRead::fromPath(const QString& path, bool decode) {
    KivLayerFileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        read.readError = fileError(NSFileReadNoSuchFileError, path, file.errorString());
        return read;
    }
    // The limit is the largest bitmap plus 1/64 of it, and it is tested before the bytes are
    // loaded into memory.
    if (file.size() > kivBMPMaxFileSize + (kivBMPMaxFileSize >> 6)) {
        read.readError = fileError(NSFileReadCorruptFileError, path, QStringLiteral("The file is too large."));
        return read;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.readError = fileError(NSFileReadCorruptFileError, path, file.errorString());
        return read;
    }
    // The stamp needs the open handle and the bytes, so it is taken before they are moved away.
    read.stamp = KivLayerFileStamp::ofOpenFile(file.handle(), bytes);
    read.file = std::move(bytes);
    if (!decode) return read;
    read.bmp = decoded(*read.file, &read.decodeError);
    return read;
}

KivLayerFileRead KivLayerFileRead::fromPathIntoTiles(const QString& path, int32_t side) {
    KivLayerFileRead read = fromPath(path, false);
    if (!read.file) return read;
    read.tiles = KivLayerFileTiles::decode(*read.file, side);
    // The whole bitmap is decoded just when the direct way into tiles fails.
    if (!read.tiles) read.bmp = decoded(*read.file, &read.decodeError);
    return read;
}

std::optional<QByteArray> KivLayerFileRead::decoded(const QByteArray& file, Error* reason) {
    std::optional<QByteArray> bmp = bmpDataFromLayerFileData(file, reason);
    KivBMPInfo info;
    // A bitmap whose header cannot be read is discarded.
    if (bmp && !bmpInfoFromData(*bmp, &info, reason)) return std::nullopt;
    return bmp;
}
