#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What a layer file held when the document last read or wrote it: its size,
// modification time and a hash of its bytes. A save copies the file of a
// layer it did not change only while the file still matches its stamp; a
// file another program put there, cut short or overwrote does not.
struct KivLayerFileStamp {
    int64_t size = -1;
    int64_t modifiedNanoseconds = 0;
    std::size_t hash = 0;

    bool isValid() const { return size >= 0; }
    bool operator==(const KivLayerFileStamp& other) const = default;

    // The open file `descriptor`, whose contents are `bytes`; invalid when it
    // cannot be looked at.
    static KivLayerFileStamp ofOpenFile(int descriptor, const QByteArray& bytes);
    // The file at `path`, whose contents are `bytes`.
    static KivLayerFileStamp ofFile(const QString& path, const QByteArray& bytes);
};
