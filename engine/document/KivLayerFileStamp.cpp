/*
 * Builds a stamp from a file's stat result and from bytes the caller already holds, so the hash
 * describes those bytes and not a fresh read of the disk.
 */
#include "engine/document/KivLayerFileStamp.h"

#include <QFile>
#include <QHashFunctions>

#include <sys/stat.h>

namespace {

KivLayerFileStamp stampOfStatus(const struct stat& status, const QByteArray& bytes) {
    KivLayerFileStamp stamp;
    stamp.size = static_cast<int64_t>(status.st_size);
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    stamp.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.hash = qHashBits(bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
    return stamp;
}

}  // namespace

KivLayerFileStamp KivLayerFileStamp::ofOpenFile(int descriptor, const QByteArray& bytes) {
    struct stat status {};
    // A failed lookup gives the default stamp, whose size of -1 makes isValid() false.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return {};
    return stampOfStatus(status, bytes);
}

KivLayerFileStamp KivLayerFileStamp::ofFile(const QString& path, const QByteArray& bytes) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    return stampOfStatus(status, bytes);
}
