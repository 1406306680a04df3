#pragma once

#include "engine/document/KivLayerFileStamp.h"
#include "engine/storage/KivLayerFileTiles.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// One layer file of a package read from disk and, when asked, decoded to its
// bitmap: what a layer needs to load its pixels and to know its file later.
struct KivLayerFileRead {
    // The file's bytes; none when it could not be read (readError says why).
    std::optional<QByteArray> file;
    Error readError;
    KivLayerFileStamp stamp;
    // The decoded bitmap; none when the file does not decode (decodeError says
    // why) or was decoded into `tiles`.
    std::optional<QByteArray> bmp;
    Error decodeError;
    // The bitmap decoded straight into tile blocks (fromPathIntoTiles).
    std::optional<KivLayerFileTiles> tiles;

    // Reads the file at `path` (refusing one larger than the largest bitmap it
    // could hold) and, with `decode`, decodes it and checks its bitmap header.
    static KivLayerFileRead fromPath(const QString& path, bool decode);
    // Reads the file and decodes it into tile blocks of that side; a file that
    // does not decode so is decoded whole as fromPath does, into `bmp` or
    // `decodeError`.
    static KivLayerFileRead fromPathIntoTiles(const QString& path, int32_t side);
    // The bitmap inside a layer file's bytes; none when it does not decode, with the reason.
    static std::optional<QByteArray> decoded(const QByteArray& file, Error* reason);
};
