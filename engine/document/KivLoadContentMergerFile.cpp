/*
 * Moves a raster layer's pixels between the document's package and memory, through a URL on disk
 * or a tree of file wrappers. Loading fills a content buffer from tiles or a bitmap; a file that
 * is missing or unreadable becomes a recoverable error on the image and the layer loads empty.
 * What loading and saving share is savedFileStamp_ (the file last read or saved),
 * unreadableFileData_ (bytes that did not load) and writtenFile_ (a save not yet confirmed). A
 * save to a URL takes two calls: writeToURL records writtenFile_, then writtenFileDidBecomeSaved
 * adopts its stamp and may mark the layer unchanged.
 */
#include "engine/document/KivLoadContentMerger.h"

#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "platform/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {
const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const QString kLayersFolder = QStringLiteral("Layers");
const QString kSelectionFolder = QStringLiteral("Selection");

// A number of the description as a 32-bit integer, the fraction cut toward
// zero; 0 when it is missing or not a finite number in range.
int32_t integerValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The range check must precede the cast, since converting a double outside the int32_t range
    // is undefined. It is symmetric, so -2147483648 also gives 0, while -3.7 passes and becomes
    // -3.
    if (!ok || !std::isfinite(number) || std::fabs(number) > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(std::trunc(number));
}

Error fileError(qint64 code, const QString& path, const QString& reason) {
    return Error(NSCocoaErrorDomain, code, {{Error::FilePathKey, path}, {Error::LocalizedFailureReasonKey, reason}});
}

// Error 102 with what went wrong beneath it.
Error missingLayerFileError(const Error& underlying) {
    return MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorMissingLayerFile), underlying);
}
}  // namespace

// --- Description -----------------------------------------------------------------------------

void KivLoadContentMerger::initFromDictionary(const QVariantMap& dictionary,
                                              const std::shared_ptr<KivMergerImage>& image) {
    KivContentMerger::initFromDictionary(dictionary, image);
    const CGPoint origin = CGPointMake(integerValue(dictionary.value(kX)), integerValue(dictionary.value(kY)));
    const CGSize documentSize = image ? image->size() : CGSizeZero;
    // Stays nullopt when there is no source or when the reader has already reported a failure.
    // That difference decides below whether a load error is reported, so a missing file is not
    // reported twice.
    std::optional<QByteArray> bmp;
    std::shared_ptr<KivMipmapBuffer> buffer;
    if (image && image->fileWrapper()) {
        bmp = readBMPDataFromFileWrapper(image->fileWrapper());
    } else if (image && !image->documentURL().isEmpty()) {
        KivLayerFileRead read = readLayerFileFromURL(image->documentURL());
        if (read.tiles) buffer = createContentMipmapBufferFromTiles(*read.tiles, origin, documentSize);
        // Tiles the grid does not take load as the file's bitmap, which says what is wrong.
        if (read.tiles && !buffer) read.bmp = KivLayerFileRead::decoded(*read.file, nullptr);
        bmp = std::move(read.bmp);
    }
    if (!buffer) {
        Error loadError;
        // With no bitmap this gets empty data and makes an empty buffer, so the content node
        // receives a buffer on every path.
        buffer = createContentMipmapBufferFromBMPData(bmp.value_or(QByteArray()), origin, documentSize, &loadError);
        if (bmp && loadError) {
            // A bitmap that does not load is an unreadable file like one that does not decode.
            if (image) image->addRecoverableError(missingLayerFileError(loadError));
            // exportLayerData returns unreadableFileData_ as the whole contents of a layer file,
            // so the bitmap is put back into that form first.
            unreadableFileData_ = layerFileDataFromBMPData(*bmp);
        }
    }
    createContentNode(std::move(buffer));
}

// The origin is stored with its fraction, but initFromDictionary reads it through integerValue: an
// x of 12.5 is written as 12.5 and loads as 12.
QVariantMap KivLoadContentMerger::dictionaryValue() {
    QVariantMap dictionary = KivContentMerger::dictionaryValue();
    const CGPoint at = origin();
    dictionary.insert(kX, static_cast<double>(at.x));
    dictionary.insert(kY, static_cast<double>(at.y));
    return dictionary;
}

// Makes a buffer covering both the bitmap and the document. A 100 × 50 bitmap at (-20, 10) in a
// 200 × 100 document gives the rectangle (-20, 0, 220, 100).
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::createContentMipmapBufferForBitmap(CGSize bmpSize, CGPoint origin,
                                                                                          CGSize imageSize) {
    const CGRect documentRect = CGRectMake(0, 0, imageSize.width, imageSize.height);
    // An empty layer keeps the point of its origin within its rectangle.
    const CGRect rect = CGRectUnion(CGRectMake(origin.x, origin.y, bmpSize.width, bmpSize.height), documentRect);
    // Selectable types hold one 8-bit component per pixel, the others four. The same test picks
    // the folder in layerFolderName.
    const int64_t format = isSelectableType() ? KivPixelFormat::OneComponent8 : KivPixelFormat::RGBA8;
    auto buffer = createContentMipmapBufferWithRect(rect, origin, format);
    // Level 1 needs its tiles before the two loaders that call this can put pixels into it.
    buffer->bufferInLevel(1)->updateTileDataIfNecessary();
    return buffer;
}

// Returns a buffer even when loading fails; failure shows only in the error. Empty data is no
// failure: the bitmap size is taken as zero, nothing is loaded and the error is left untouched.
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::createContentMipmapBufferFromBMPData(const QByteArray& data,
                                                                                            CGPoint origin,
                                                                                            CGSize imageSize,
                                                                                            Error* error) {
    auto buffer =
        createContentMipmapBufferForBitmap(data.isEmpty() ? CGSizeZero : sizeFromBMPData(data), origin, imageSize);
    const auto level = buffer->bufferInLevel(1);
    if (!data.isEmpty() && !level->loadBMPData(data, origin, error)) {
        // Whatever the failed load left is dropped: the layer is empty.
        ::clear(*level);
    }
    return buffer;
}

// Unlike the bitmap loader, this returns null when the tiles are refused, which tells
// initFromDictionary to fall back to the file's bitmap. The rejected buffer is cleaned up before
// it is dropped.
std::shared_ptr<KivMipmapBuffer> KivLoadContentMerger::createContentMipmapBufferFromTiles(KivLayerFileTiles& tiles,
                                                                                          CGPoint origin,
                                                                                          CGSize imageSize) {
    auto buffer = createContentMipmapBufferForBitmap(
        CGSizeMake(double(tiles.width()), double(tiles.height())), origin, imageSize);
    if (buffer->bufferInLevel(1)->loadLayerFileTiles(tiles, origin)) return buffer;
    buffer->cleanup();
    return nullptr;
}

// --- Reading the file ----------------------------------------------------------------------------

QString KivLoadContentMerger::layerFileName() const { return layerFileNameForIdentifier(identifier()); }

QString KivLoadContentMerger::layerFolderName() const { return isSelectableType() ? kSelectionFolder : kLayersFolder; }

// The folder follows from the layer's type, so the same name resolves to Layers/name or
// Selection/name within the package.
QString KivLoadContentMerger::layerFilePath(const QString& name, const QUrl& documentURL) const {
    return QDir(documentURL.toLocalFile()).filePath(layerFolderName() + QLatin1Char('/') + name);
}

// Gives the file's bytes as stored, not a decoded bitmap, because copyUnchangedLayerToURL writes
// them out again unaltered. The stamp is set only on success; on failure the caller's value stays
// as it was.
std::optional<QByteArray> KivLoadContentMerger::readLayerFileWithName(const QString& name, const QUrl& documentURL,
                                                                      Error* error, KivLayerFileStamp* stamp) const {
    KivLayerFileRead read = KivLayerFileRead::fromPath(layerFilePath(name, documentURL), false);
    if (!read.file) {
        MVChainError(error, read.readError);
        return std::nullopt;
    }
    if (stamp) *stamp = read.stamp;
    return std::move(read.file);
}

// Walks from the package wrapper through the layer folder to the file, giving null as soon as a
// step is missing or is not a directory. The entry found is not checked to be a regular file; the
// caller has to do that.
std::shared_ptr<FileWrapper> KivLoadContentMerger::unwrapLayerFileWithName(
    const QString& name, const std::shared_ptr<FileWrapper>& wrapper) const {
    if (!wrapper || !wrapper->isDirectory()) return nullptr;
    const auto& folders = wrapper->fileWrappers();
    const auto folder = folders.find(layerFolderName());
    if (folder == folders.end() || !folder->second || !folder->second->isDirectory()) return nullptr;
    const auto& files = folder->second->fileWrappers();
    const auto file = files.find(name);
    return file == files.end() ? nullptr : file->second;
}


// Takes the read the image already holds for this path, or else reads the file now. Failures are
// reported here, so the caller need not report them. A result without a file means it could not be
// read; one with a file but neither bitmap nor tiles means it did not decode.
KivLayerFileRead KivLoadContentMerger::readLayerFileFromURL(const QUrl& url) {
    const auto image = this->image();
    const QString path = layerFilePath(layerFileName(), url);
    std::optional<KivLayerFileRead> ahead = image ? image->takeLayerFileRead(path) : std::nullopt;
    KivLayerFileRead read = ahead ? std::move(*ahead) : KivLayerFileRead::fromPathIntoTiles(path, KivTiledBuffer::kDefaultTileSize);
    if (!read.file) {
        if (image) image->addRecoverableError(missingLayerFileError(read.readError));
        // The next save writes the layer, empty as it now is.
        setChangedSinceLastWrite(true);
        return read;
    }
    // The stamp is kept even when the bytes do not decode, so saving the unchanged layer can still
    // copy the damaged file as it is.
    savedFileStamp_ = read.stamp;
    if (!read.bmp && !read.tiles) {
        if (image) image->addRecoverableError(missingLayerFileError(read.decodeError));
        unreadableFileData_ = read.file;
    }
    return read;
}

// The wrapper counterpart of readLayerFileFromURL, with the same split between a missing file,
// which marks the layer changed, and an undecodable one, whose bytes are kept. It records no
// stamp.
std::optional<QByteArray> KivLoadContentMerger::readBMPDataFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper) {
    const auto file = unwrapLayerFileWithName(layerFileName(), wrapper);
    const auto image = this->image();
    if (!file || !file->isRegularFile()) {
        if (image) image->addRecoverableError(MVDocumentError(MVDocumentErrorMissingLayerFile));
        setChangedSinceLastWrite(true);
        return std::nullopt;
    }
    Error reason;
    std::optional<QByteArray> bmp = KivLayerFileRead::decoded(file->regularFileContents(), &reason);
    if (!bmp) {
        if (image) image->addRecoverableError(missingLayerFileError(reason));
        unreadableFileData_ = file->regularFileContents();
    }
    return bmp;
}

// --- Writing the file ------------------------------------------------------------------------------

std::optional<QByteArray> KivLoadContentMerger::exportLayerData(Error* error) {
    // Until the user paints on it, the layer adds nothing to the damaged file,
    // which may still be repaired: it is kept rather than replaced by nothing.
    if (unreadableFileData_ && CGRectIsNull(contentBoundsInDocumentSpace())) return unreadableFileData_;
    if (!contentBuffer_) {
        MVChainError(error, MVDocumentError(MVDocumentErrorCouldNotWriteFile));
        return std::nullopt;
    }
    Error exportError;
    std::optional<QByteArray> data = contentBuffer_->bufferInLevel(1)->layerFileData(&exportError);
    // An encoder that fails without giving a reason still leaves the caller with an error.
    if (!data) MVChainError(error, exportError ? exportError : MVDocumentError(MVDocumentErrorCouldNotWriteFile));
    return data;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an earlier file at the path intact.
bool KivLoadContentMerger::writeLayerToFile(const QUrl& url, Error* error) {
    const std::optional<QByteArray> data = exportLayerData(error);
    if (!data) return false;
    const QString path = url.toLocalFile();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return MVChainError(error, fileError(NSFileWriteUnknownError, path, reason));
    }
    // The stamp is taken after the commit, when the file is at its path. The change serial is
    // stored with it so that later edits can be told apart from what was written.
    writtenFile_ = WrittenFile{KivLayerFileStamp::ofFile(path, *data), changeSerial()};
    return true;
}

// Only the file name comes from the target; the folder comes from the layer's type. A target
// ending in Layers/7 therefore maps to Layers/7 within the original package, wherever the new one
// is being written.
QUrl KivLoadContentMerger::originalLayerURLFromLayerURL(const QUrl& url, const QUrl& originalContentsURL) const {
    if (originalContentsURL.isEmpty()) return {};
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    return QUrl::fromLocalFile(
        QDir(originalContentsURL.toLocalFile()).filePath(layerFolderName() + QLatin1Char('/') + name));
}

// Reads the old file once, then checks and writes those same bytes, so a change to the file in
// between cannot slip into the copy. A failed read counts as ChangedOnDisk and its error is
// dropped, since the caller can still write the layer from memory.
KivLoadContentMerger::CopyResult KivLoadContentMerger::copyUnchangedLayerToURL(const QUrl& url,
                                                                              const QUrl& originalContentsURL,
                                                                              Error* error) {
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    KivLayerFileStamp found;
    Error readError;
    const std::optional<QByteArray> bytes = readLayerFileWithName(name, originalContentsURL, &readError, &found);
    // The bytes are compared before they are copied: what the document last
    // read or wrote, or else nothing of them.
    if (!bytes || found != savedFileStamp_) return CopyResult::ChangedOnDisk;
    const QString to = url.toLocalFile();
    // NewOnly makes the open fail on an existing file, so a leftover at the target has to go
    // first.
    QFile::remove(to);
    QFile file(to);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(*bytes) != bytes->size() || !file.flush()) {
        MVChainError(error, fileError(NSFileWriteUnknownError, to, file.errorString()));
        return CopyResult::Failed;
    }
    // The stamp comes from the handle while the file is still open; the flush above has already
    // passed the buffered bytes to the system.
    writtenFile_ = WrittenFile{KivLayerFileStamp::ofOpenFile(file.handle(), *bytes), changeSerial()};
    return CopyResult::Copied;
}

bool KivLoadContentMerger::writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error) {
    // Cleared first, so that a save that fails cannot leave an earlier result for
    // writtenFileDidBecomeSaved to adopt.
    writtenFile_.reset();
    const QUrl original = originalContentsURL ? *originalContentsURL : QUrl();
    bool present = false;
    if (!original.isEmpty()) {
        const QFileInfo package(original.toLocalFile());
        present = package.exists() && package.isDir() &&
                  QFileInfo::exists(originalLayerURLFromLayerURL(url, original).toLocalFile());
    }
    // Without a previous package to carry the file from (a save to a new
    // place), or without knowing what its file held, an unchanged layer is
    // written as well, so no layer is lost.
    if (!changedSinceLastWrite() && present && savedFileStamp_.isValid()) {
        // A failure to write the copy ends the save. Only ChangedOnDisk goes on to the write from
        // memory below.
        switch (copyUnchangedLayerToURL(url, original, error)) {
            case CopyResult::Copied:
                return true;
            case CopyResult::Failed:
                return false;
            case CopyResult::ChangedOnDisk:
                // Not the file this document left there: the layer is written
                // from memory, and the package counts as changed by another program.
                if (const auto image = this->image()) image->layerFileChangedOnDisk();
                break;
        }
    }
    return writeLayerToFile(url, error);
}

// Completes or abandons the save begun by writeToURL. If saved is false, the old stamp and the
// changed flag both stay, so the next save starts from the same state.
void KivLoadContentMerger::writtenFileDidBecomeSaved(bool saved) {
    // Moving from an optional leaves it engaged, so the reset is what really empties it.
    const std::optional<WrittenFile> written = std::move(writtenFile_);
    writtenFile_.reset();
    if (!saved || !written) return;
    savedFileStamp_ = written->stamp;
    // A change made after the file was written is still unsaved.
    if (written->changeSerial == changeSerial()) setChangedSinceLastWrite(false);
}

// Clears the changed flag at once, without a later confirmation. The error is not passed on, so a
// failure shows only in the flag staying set.
void KivLoadContentMerger::writeToFileWrapper(const std::shared_ptr<FileWrapper>& layersWrapper) {
    if (writeLayerToFileWrapper(layersWrapper, layerFileName(), nullptr)) setChangedSinceLastWrite(false);
}

// The wrapper given is the layer folder itself, not the package that unwrapLayerFileWithName
// starts from.
bool KivLoadContentMerger::writeLayerToFileWrapper(const std::shared_ptr<FileWrapper>& wrapper,
                                                   const QString& filename, Error* error) {
    if (!wrapper || !wrapper->isDirectory())
        return MVChainError(error, MVDocumentError(MVDocumentErrorCouldNotWriteFile));
    Error exportError;
    std::optional<QByteArray> data = exportLayerData(&exportError);
    if (!data) return MVChainError(error, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotWriteFile),
                                                                     exportError));
    wrapper->addRegularFileWithContents(std::move(*data), filename);
    return true;
}
