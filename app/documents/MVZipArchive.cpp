/*
 * Packs a directory tree into a ZIP archive and unpacks one again through minizip. Packing lists
 * the tree, sorts it and hands directories and regular files to addEntry(), then removes the
 * archive when a step failed. Unpacking moves minizip's entry cursor through the archive twice:
 * the first pass checks the entries and fills a list, the second extracts by that list, so both
 * must see the entries in one order. Failures go through fail(), which puts the code, text and
 * path into the caller's Error.
 */
#include "app/documents/MVZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

const QString MVZipArchive::ErrorDomain = QStringLiteral("MVZipArchiveErrorDomain");

namespace {

constexpr qint64 bufferSize = 1 << 16;

bool fail(Error* error, qint64 code, const QString& description, const QString& path) {
    return Error::fill(error, Error(MVZipArchive::ErrorDomain, code,
                                    {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}}));
}

zip_fileinfo fileInfoFor(const QFileInfo& info) {
    zip_fileinfo zipInfo{};
    const QDateTime time = info.lastModified();
    const QDate date = time.date();
    zipInfo.tmz_date.tm_sec = static_cast<uInt>(time.time().second());
    zipInfo.tmz_date.tm_min = static_cast<uInt>(time.time().minute());
    zipInfo.tmz_date.tm_hour = static_cast<uInt>(time.time().hour());
    zipInfo.tmz_date.tm_mday = static_cast<uInt>(date.day());
    // QDate counts months from 1, minizip from 0: March goes from 3 to 2.
    zipInfo.tmz_date.tm_mon = static_cast<uInt>(date.month() - 1);
    zipInfo.tmz_date.tm_year = static_cast<uInt>(date.year());
    // The file's own permissions are not kept. A regular file gets 0100644, which is 0x81A4,
    // stored as 0x81A40000 because Unix modes sit in the upper 16 bits.
    zipInfo.external_fa = static_cast<uLong>(info.isDir() ? (S_IFDIR | 0755) : (S_IFREG | 0644)) << 16;
    return zipInfo;
}

// Adds one entry: a directory (name ending in '/') or a regular file's bytes.
bool addEntry(zipFile zip, const QFileInfo& info, const QString& name, int level) {
    const zip_fileinfo zipInfo = fileInfoFor(info);
    const QByteArray entryName = name.toUtf8();
    // Level 0 selects the plain stored method; any other level, -1 included, deflates.
    const int method = level == 0 ? 0 : Z_DEFLATED;
    // Plain ZIP size fields have 32 bits with 0xffffffff reserved as the Zip64 marker, so files
    // from 4294967295 bytes on need the extension, chosen before the data is written.
    const int zip64 = info.isFile() && info.size() >= 0xffffffffLL ? 1 : 0;
    // Version made by Unix (3), so the mode in the external attributes counts;
    // bit 11: the name is UTF-8.
    if (zipOpenNewFileInZip4_64(zip, entryName.constData(), &zipInfo, nullptr, 0, nullptr, 0, nullptr, method, level,
                                0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 1 << 11,
                                zip64) != ZIP_OK) {
        return false;
    }
    bool ok = true;
    if (info.isFile()) {
        QFile file(info.filePath());
        ok = file.open(QIODevice::ReadOnly);
        QByteArray buffer(bufferSize, Qt::Uninitialized);
        while (ok) {
            const qint64 read = file.read(buffer.data(), bufferSize);
            // Zero is the end of the file and leaves `ok` true, so an empty file becomes an entry
            // without data; a negative count is a read error.
            if (read < 0) ok = false;
            if (read <= 0) break;
            ok = zipWriteInFileInZip(zip, buffer.constData(), static_cast<unsigned>(read)) == ZIP_OK;
        }
    }
    // The close stands first in the condition so that it runs after a failed read or write too.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// What the first pass keeps of an entry; its place in the list equals the entry's place in the
// archive.
struct Entry {
    QString name;
    bool directory = false;
};

// The entry's path below `destination`, or empty when it would leave it or is
// no plain file or directory.
QString safeTarget(const QString& destination, const QString& name, const unz_file_info64& info) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) return {};
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole components count: "a..b" passes, while "a/../b" is refused even though it would end
    // below the destination.
    if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) return {};
    if ((info.flag & 1) != 0) return {};  // encrypted
    // The high byte of the version names the system that made the entry; for systems other than
    // Unix the upper attribute bits are not read as a mode. A Unix mode without type bits is
    // accepted.
    const bool unixMade = (info.version >> 8) == 3;
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    if (unixMade && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG && (mode & S_IFMT) != S_IFDIR) return {};
    const QString root = QDir::cleanPath(destination);
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The slash matters: for the root "/out" the path "/outer/x" must not count as inside. A name
    // such as "./" cleans to the root itself and is refused here too.
    if (!target.startsWith(root + QLatin1Char('/'))) return {};
    return target;
}

// Refuses to write through a link: no component between the destination and
// the target may be a symbolic link.
bool passesNoLink(const QString& root, const QString& target) {
    QString path = target;
    // Walks upwards by text length, so `target` must lie below `root` and both must be clean
    // paths. For "/out" and "/out/a/b" it looks at "/out/a/b" and "/out/a", not at the destination
    // itself.
    while (path.size() > root.size()) {
        if (QFileInfo(path).isSymLink()) return false;
        path = QFileInfo(path).path();
    }
    return true;
}

// Writes the entry under the archive's cursor to `target`, whose folder must exist already. The
// first error is the one reported: later steps report only while `ok` is still true.
bool extractCurrent(unzFile zip, const QString& target, Error* error) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(error, MVZipArchive::ErrorCodeFailedToWriteFile, file.errorString(), target);
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return fail(error, MVZipArchive::ErrorCodeFailedOpenFileInZip, QStringLiteral("Cannot open an entry"), target);
    }
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(bufferSize));
        if (read < 0) {
            ok = fail(error, MVZipArchive::ErrorCodeFileContentNotReadable, QStringLiteral("Cannot read an entry"),
                      target);
            break;
        }
        if (read == 0) break;
        if (file.write(buffer.constData(), read) != read) {
            ok = fail(error, MVZipArchive::ErrorCodeFailedToWriteFile, file.errorString(), target);
            break;
        }
    }
    // A damaged entry shows here, as a checksum that does not match.
    if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
        ok = fail(error, MVZipArchive::ErrorCodeFileContentNotReadable, QStringLiteral("The entry is damaged"), target);
    }
    // QFile buffers its writes, so a full disk may show only at the flush; leaving it to the
    // destructor would lose the error.
    if (!file.flush() && ok) ok = fail(error, MVZipArchive::ErrorCodeFailedToWriteFile, file.errorString(), target);
    return ok;
}

}  // namespace

bool MVZipArchive::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                       int compressionLevel, Error* error) {
    const QFileInfo directory(directoryPath);
    // isDir() follows links, so a link to a directory needs a test of its own.
    if (!directory.isDir() || directory.isSymLink()) {
        return fail(error, ErrorCodeInvalidArguments, QStringLiteral("Not a directory"), directoryPath);
    }
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) return fail(error, ErrorCodeFailedOpenZipFile, QStringLiteral("Cannot create the archive"), path);

    const QDir base(directory.absoluteFilePath());
    // With the parent kept, "/a/Photos/x/y.png" is stored as "Photos/x/y.png", otherwise as
    // "x/y.png".
    const QString prefix = keepParentDirectory ? directory.fileName() + QLatin1Char('/') : QString();
    bool ok = true;
    if (keepParentDirectory) ok = addEntry(zip, directory, prefix, compressionLevel);
    QDirIterator it(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    std::vector<QString> entries;
    while (it.hasNext()) entries.push_back(it.next());
    // Sorting makes the order independent of the file system and puts a directory before its
    // contents, since "x" sorts before "x/y".
    std::sort(entries.begin(), entries.end());
    for (const QString& entryPath : entries) {
        if (!ok) break;
        const QFileInfo info(entryPath);
        // The listing may hold links and, through the System filter, pipes or sockets; reading
        // from a pipe could block.
        if (info.isSymLink() || (!info.isFile() && !info.isDir())) continue;
        QString name = prefix + base.relativeFilePath(entryPath);
        if (info.isDir()) name += QLatin1Char('/');
        ok = addEntry(zip, info, name, compressionLevel);
    }
    // zipClose() writes the central directory and frees the handle, so it runs even when an entry
    // failed.
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    if (!ok || !closed) {
        QFile::remove(path);
        return fail(error, ErrorCodeFailedToWriteFile, QStringLiteral("Cannot write the archive"), path);
    }
    return true;
}

bool MVZipArchive::unzipFileAtPath(const QString& path, const QString& destination, bool overwrite, Error* error,
                                   MVZipArchiveUnzipDelegate* delegate) {
    if (path.isEmpty() || destination.isEmpty()) {
        return fail(error, ErrorCodeInvalidArguments, QStringLiteral("No archive or destination"), path);
    }
    // The deleter closes the archive on each return below and is not called for a null handle.
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(QFile::encodeName(path).constData()), unzClose);
    if (!zip) return fail(error, ErrorCodeFailedOpenZipFile, QStringLiteral("Cannot open the archive"), path);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) {
        return fail(error, ErrorCodeFailedOpenZipFile, QStringLiteral("Cannot read the archive"), path);
    }
    const QString root = QDir::cleanPath(QDir(destination).absolutePath());

    // First every entry is checked; a single unsafe one refuses the archive
    // before anything is written.
    std::vector<Entry> entries;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        // The first call only learns the name's length, the second fills a buffer of just that
        // size; minizip then adds no terminating zero.
        if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return fail(error, ErrorCodeFileInfoNotLoadable, QStringLiteral("Cannot read an entry's details"), path);
        }
        QByteArray name(static_cast<qsizetype>(info.size_filename), Qt::Uninitialized);
        if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            return fail(error, ErrorCodeFileInfoNotLoadable, QStringLiteral("Cannot read an entry's details"), path);
        }
        const QString entryName = QString::fromUtf8(name);
        const QString target = safeTarget(root, entryName, info);
        if (target.isEmpty()) {
            return fail(error, ErrorCodeUnsafeEntry,
                        QStringLiteral("The archive holds an entry that cannot be extracted safely: %1").arg(entryName),
                        path);
        }
        entries.push_back({entryName, entryName.endsWith(QLatin1Char('/'))});
    }
    // The loop above ends alike after the last entry and on an error, so the count tells them
    // apart: 10 declared but 7 reached is refused.
    if (static_cast<quint64>(entries.size()) != global.number_entry) {
        return fail(error, ErrorCodeFileInfoNotLoadable, QStringLiteral("The archive's directory is damaged"), path);
    }
    if (!QDir().mkpath(root)) return fail(error, ErrorCodeFailedToWriteFile, QStringLiteral("Cannot create"), root);

    const qint64 total = static_cast<qint64>(entries.size());
    int status = unzGoToFirstFile(zip.get());
    // The cursor and `index` advance together in the loop header, so a `continue` keeps both in
    // step with `entries`.
    for (qint64 index = 0; index < total && status == UNZ_OK; ++index, status = unzGoToNextFile(zip.get())) {
        const Entry& entry = entries[static_cast<size_t>(index)];
        if (delegate && !delegate->shouldUnzipFileAtIndex(index, total, path, entry.name)) continue;
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + entry.name);
        const QString parent = entry.directory ? target : QFileInfo(target).path();
        if (!passesNoLink(root, target) || !passesNoLink(root, parent)) {
            return fail(error, ErrorCodeUnsafeEntry, QStringLiteral("An entry leads through a link"), target);
        }
        if (!QDir().mkpath(parent)) {
            return fail(error, ErrorCodeFailedToWriteFile, QStringLiteral("Cannot create a folder"), parent);
        }
        if (!entry.directory) {
            // An existing file is kept without an error, and the delegate is not told of it.
            if (QFileInfo::exists(target) && !overwrite) continue;
            if (!extractCurrent(zip.get(), target, error)) return false;
        }
        if (delegate) delegate->didUnzipFileAtIndex(index, total, path, target);
    }
    return true;
}
