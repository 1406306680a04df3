/*
 * Turns image files, images in memory, PSD files and copies of document files into open documents.
 * Image files pass through a coordinated read, a decode that fits them to the storage manager's
 * limits, and then the document controller; PSD files become an engine image first, and other
 * files are copied and the copy is opened. Errors are stacked: a later step wraps what an earlier
 * one reported as the underlying error. A completion can receive a document together with an
 * error, which is then a notice, so success is told by the document and not by the error.
 */
#include "app/documents/MVDocumentImporter.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentInbox.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSURLFilename.h"
#include "foundation/UIImageAdditions.h"
#include "foundation/UIImageExif.h"
#include "formats/psd/OVPhotoshopDocumentImport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The platform's code for a file that could not be read for another reason.
constexpr qint64 fileReadUnknownError = 256;
// Decoders use at most this many bytes per pixel (16-bit channels).
constexpr uint64_t decodedBytesPerPixel = 8;

uint64_t maxImagePixels() { return KivStorageManager::sharedInstance().maxImagePixels(); }
uint64_t maxImageSize() { return KivStorageManager::sharedInstance().maxImageSize(); }

Error imageTooLargeError() {
    return MVDocumentErrorWithInfo(MVDocumentErrorImageSizeExceedsLimit,
                                   {{MVDocumentErrorMaxPixelsKey, static_cast<double>(maxImagePixels())}});
}

QSize transposed(QSize size, bool transpose) { return transpose ? size.transposed() : size; }

}  // namespace

std::shared_ptr<MVDocumentImporter> MVDocumentImporter::sharedDocumentImporter() {
    // The initialiser runs once, on the first call, and also hands the preset manager its deleter;
    // later calls just return the same object.
    static const std::shared_ptr<MVDocumentImporter> importer = [] {
        // Preset files opened as a copy are deleted through the same test as images.
        KivPresetManager::setTemporaryCopyDeleter(
            [](const QUrl& url) { (void)MVDocumentImporter::deleteTemporaryCopyLocatedInInbox(url); });
        return std::make_shared<MVDocumentImporter>();
    }();
    return importer;
}

// --- Routing -----------------------------------------------------------------------------------

void MVDocumentImporter::importDocument(const QUrl& url, Completion completion) {
    // Only the name decides here, not the contents. Whatever is neither an image nor a PSD name is
    // treated as a document file.
    const QString name = url.fileName();
    if (MVFileFormat::isImageFile(name)) {
        importImageAtURL(url, std::move(completion));
    } else if (MVFileFormat::isAdobePSDFile(name)) {
        importPSDFileAtURL(url, std::move(completion));
    } else {
        importDocumentCopy(url, std::move(completion));
    }
}

// --- Images ------------------------------------------------------------------------------------

std::optional<QSize> MVDocumentImporter::fittedPixelSize(QSize size, uint64_t maxPixels, uint64_t maxSide) {
    if (size.isEmpty()) return std::nullopt;
    const double width = size.width();
    const double height = size.height();
    const auto pixels = static_cast<uint64_t>(width * height);
    const double longSide = std::max(width, height);
    // -1 stands for "no scaling needed so far". With 8000x6000 (48 million pixels) and a limit of
    // 12 million the scale is sqrt(0.25) = 0.5, giving 4000x3000. If the side limit is 3000, its
    // scale 0.375 is smaller and wins, giving 3000x2250.
    double scale = maxPixels < pixels ? std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels)) : -1;
    bool sideLimited = false;
    if (longSide > static_cast<double>(maxSide)) {
        const double sideScale = static_cast<double>(maxSide) / longSide;
        if (scale < 0 || sideScale < scale) {
            scale = sideScale;
            sideLimited = true;
        }
    }
    if (scale <= 0) return std::nullopt;
    const auto side = [&](double value) {
        // Under the pixel limit both sides are rounded down, since rounding up could pass it:
        // 11x11 with a limit of 60 scales to 7.75 a side, and 8x8 would hold 64 pixels where 7x7
        // holds 49. Under the side limit, rounding to nearest lets the long side land on the limit
        // itself despite floating-point error. The lower bound of 1 keeps a very thin picture from
        // losing a side.
        const double scaled = sideLimited ? std::round(value * scale) : std::floor(value * scale);
        return static_cast<int>(std::max(1.0, scaled));
    };
    return QSize(side(width), side(height));
}

Error MVDocumentImporter::rescaleNotice(QSize from, QSize to) {
    const QString text = QStringLiteral("Size of the loaded image (%1x%2) was bigger than max Morvessan Pro canvas "
                                        "size for your device, so it was scaled to: %3x%4")
                             .arg(from.width())
                             .arg(from.height())
                             .arg(to.width())
                             .arg(to.height());
    return MVDocumentErrorWithInfo(MVDocumentErrorImageRescaled, {{MVDocumentErrorMaxPixelsRescaleKey, text}});
}

QImage MVDocumentImporter::processImageBeforeUse(const QImage& image, Error* error) {
    if (image.isNull()) return QImage();
    const QSize size = image.size();
    const std::optional<QSize> fitted = fittedPixelSize(size, maxImagePixels(), maxImageSize());
    if (!fitted) return image;
    // Room is requested before the scaled copy is allocated, because source and copy exist
    // together for a while. The sides are widened before multiplying so that the product cannot
    // overflow an int; 4000x3000 asks for 96,000,000 bytes.
    KivStorageManager::sharedInstance().freeMemory(static_cast<uint64_t>(size.width()) *
                                                   static_cast<uint64_t>(size.height()) * 8);
    QImage scaled = imageScaledToPixelSize(image, CGSizeMake(fitted->width(), fitted->height()));
    scaled.setDevicePixelRatio(1);
    // The previous content of the error becomes the underlying one, so the caller must pass an
    // initialised Error. An image that already fits returns earlier and leaves the error as it
    // was.
    if (error) *error = MVErrorWithUnderlyingError(rescaleNotice(size, *fitted), *error);
    return scaled;
}

void MVDocumentImporter::allowDecodingPixels(QImageReader& reader, uint64_t pixels) {
    // Qt takes this limit in megabytes and reads 0 as no limit at all, so the 1 added both rounds
    // up and keeps tiny pictures limited. 12 million pixels need 96,000,000 bytes, which divides
    // to 91 and gives 92.
    const uint64_t megabytes = pixels * decodedBytesPerPixel / (1024 * 1024) + 1;
    reader.setAllocationLimit(static_cast<int>(std::min<uint64_t>(megabytes, std::numeric_limits<int>::max())));
}

// A null image with the error left untouched means the bytes could not be decoded; the error is
// filled on failure just for a picture that is too large. readImageFromURL relies on that
// difference to choose its own error.
QImage MVDocumentImporter::decodeImageData(const QByteArray& data, Error* error) {
    QByteArray bytes = data;  // the buffer reads a copy sharing the same bytes
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    // The file's orientation is applied to the pixels: the picture comes upright.
    reader.setAutoTransform(true);
    const uint64_t limit = maxImagePixels();
    // This comes from the header, before the file's orientation is applied, and is invalid when
    // the format does not tell it.
    const QSize announced = reader.size();
    uint64_t pixels = limit;
    if (announced.isValid()) {
        pixels = static_cast<uint64_t>(announced.width()) * static_cast<uint64_t>(announced.height());
        // Beyond what scaling down can absorb: refused before anything is allocated.
        if (pixels > limit * decodablePixelsFactor) {
            Error::fill(error, imageTooLargeError());
            return QImage();
        }
    }
    // Qt's own limit would refuse pictures that are scaled down below; this
    // reader may take what the header announces (the limit when it announces nothing).
    allowDecodingPixels(reader, pixels);
    std::optional<QSize> fitted;
    if (announced.isValid()) {
        // The fitted size is set on the reader before read(), so the picture comes out already
        // scaled. The reader applies the orientation after scaling, so this size must stay in the
        // header's orientation; swapping the sides here would distort a turned picture.
        fitted = fittedPixelSize(announced, limit, maxImageSize());
        if (fitted) {
            KivStorageManager::sharedInstance().freeMemory(pixels * 8);
            reader.setScaledSize(*fitted);
        }
    }
    // Qt's transformations that include a quarter turn share this bit, including the 270 degree
    // and mirrored ones. For those the notice swaps the sides, so a header of 8000x6000 is
    // reported as 6000x8000, matching the upright picture.
    const bool rotated = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    image.setDevicePixelRatio(1);
    if (fitted) {
        if (error) {
            *error = MVErrorWithUnderlyingError(
                rescaleNotice(transposed(announced, rotated), transposed(*fitted, rotated)), *error);
        }
        return image;
    }
    // A header that told no size, or told less than there was.
    return processImageBeforeUse(image, error);
}

void MVDocumentImporter::readImageFromURL(const QUrl& url, ImageCompletion completion) {
    MVCoordinatedFileManager::defaultManager()->readFileAtURL(
        url, [completion = std::move(completion)](const QUrl& readable, const Error& readError) {
            // The file manager may hand over a URL to read from, and an error may come with it. An
            // empty URL means there is nothing to read; otherwise the error is carried along below
            // whatever goes wrong later.
            if (readable.isEmpty()) {
                if (completion)
                    completion(QImage(), readError ? readError : MVFileReadError(NSFileReadNoSuchFileError));
                return;
            }
            QFile file(readable.toLocalFile());
            Error error;
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
            }
            // One test covers both a failed open and a failure part way through readAll, so partly
            // read bytes never reach the decoder.
            if (file.error() != QFileDevice::NoError) {
                error = MVErrorWithUnderlyingError(
                    Error::errorWithDomain(NSCocoaErrorDomain, fileReadUnknownError, file.errorString()), readError);
                if (completion) completion(QImage(), error);
                return;
            }
            error = readError;
            Error decodeError;
            const QImage image = decodeImageData(bytes, &decodeError);
            if (image.isNull()) {
                // A picture too large is said as such; other bytes are no image.
                error = decodeError.domain() == MVDocumentErrorDomain &&
                                decodeError.code() == MVDocumentErrorImageSizeExceedsLimit
                            ? MVErrorWithUnderlyingError(decodeError, error)
                            : MVErrorWithUnderlyingError(MVFileReadError(NSFileReadCorruptFileError), error);
            } else if (!error) {
                // A decoded image reports the decoder's notice only when the read itself left no
                // error; the read's error takes precedence.
                error = decodeError;
            }
            if (completion) completion(image, error);
        });
}

void MVDocumentImporter::importImageAtURL(const QUrl& url, Completion completion) {
    // The properties must be taken before the read starts, because its completion deletes the file
    // if it is an inbox copy. A file without readable properties yields an empty map.
    const QVariantMap properties = exifWithFileURL(url).value_or(QVariantMap());
    readImageFromURL(url, [url, properties, completion = std::move(completion)](const QImage& image,
                                                                              const Error& error) {
        (void)deleteTemporaryCopyLocatedInInbox(url);
        const auto fail = [&completion](const Error& failure) {
            if (completion) completion(nullptr, failure);
        };
        // The too-large error is passed on as it is, so that callers can recognise its code at the
        // top level. Other failures are wrapped in the general import error.
        if (error.domain() == MVDocumentErrorDomain && error.code() == MVDocumentErrorImageSizeExceedsLimit)
            return fail(error);
        if (image.isNull()) return fail(MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), error));
        // A last check on the finished pixels before a document is made. Multiplying as float
        // avoids int overflow, at the price of about seven significant digits.
        if (static_cast<float>(image.width()) * static_cast<float>(image.height()) >
            static_cast<float>(maxImagePixels()))
            return fail(MVErrorWithUnderlyingError(imageTooLargeError(), error));
        MVDocumentController::sharedDocumentController()->openDocumentWithImage(
            image, filename(url), properties, [error, completion](std::shared_ptr<MVDocument> document) {
                if (!completion) return;
                if (document) {
                    completion(document, error);
                } else {
                    completion(nullptr,
                               MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), error));
                }
            });
    });
}

// The pixels are already in memory, so there is no refusal for size as in decodeImageData: a large
// image is scaled down. A null image comes back null from the fitting and ends in the import
// error.
void MVDocumentImporter::importImage(const QImage& image, const QString& named, const QVariantMap& properties,
                                     Completion completion) {
    Error notice;
    const QImage fitted = processImageBeforeUse(image, &notice);
    if (fitted.isNull()) {
        if (completion) completion(nullptr, MVDocumentError(MVDocumentErrorCouldNotImportFile));
        return;
    }
    MVDocumentController::sharedDocumentController()->openDocumentWithImage(
        fitted, named, properties, [notice, completion = std::move(completion)](std::shared_ptr<MVDocument> document) {
            if (!completion) return;
            if (document) {
                completion(document, notice);
            } else {
                completion(nullptr, MVDocumentError(MVDocumentErrorCouldNotImportFile));
            }
        });
}

// --- PSD files and document copies ---------------------------------------------------------

std::shared_ptr<KivImage3> MVDocumentImporter::readPSDFileFromURL(const QUrl& url, Error* error, Error* notice) {
    // Folders and URLs that are not local are reported as a missing file before the PSD reader is
    // called.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        Error::fill(error, MVFileReadError(NSFileReadNoSuchFileError));
        return nullptr;
    }
    return OVPhotoshopDocumentImport::imageFromFile(url.toLocalFile(), error, notice);
}

void MVDocumentImporter::importPSDFileAtURL(const QUrl& url, Completion completion) {
    Error readError;
    Error notice;
    // The file is read in full during this call, so an inbox copy can be deleted before the
    // document is opened. Afterwards the image no longer has a file to be read from again.
    const std::shared_ptr<KivImage3> image = readPSDFileFromURL(url, &readError, &notice);
    (void)deleteTemporaryCopyLocatedInInbox(url);
    // The completion is a parameter and not a capture, because it is moved into the callback below
    // while this helper is needed both before and after that move.
    const auto fail = [](const Completion& done, const Error& underlying) {
        if (done) done(nullptr, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), underlying));
    };
    if (!image) return fail(completion, readError);
    MVDocumentController::sharedDocumentController()->openDocumentWithKivImage(
        image, QUrl(), filename(url),
        [image, notice, fail, completion = std::move(completion)](std::shared_ptr<MVDocument> document) {
            // No document has taken the image over, so it is cleaned up here; the capture keeps it
            // alive until this point. The reader's notice is dropped, as there is no document for
            // it to describe.
            if (!document) {
                image->cleanup();
                return fail(completion, Error());
            }
            if (completion) completion(document, notice);
        });
}

void MVDocumentImporter::importDocumentCopy(const QUrl& url, Completion completion) {
    const std::shared_ptr<MVDocumentController> controller = MVDocumentController::sharedDocumentController();
    const QUrl destination = controller->uniqueDocumentURL(filename(url));
    const auto fail = [](const Completion& done, const Error& error) {
        if (done) done(nullptr, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), error));
    };
    // Without a free name there is nowhere to copy to, so the import ends before the source is
    // touched.
    if (destination.isEmpty()) {
        fail(completion, MVFileReadError(NSFileWriteUnknownError));
        return;
    }
    MVCoordinatedFileManager::defaultManager()->copyFileAtURL(
        url, destination, [url, destination, fail, completion = std::move(completion)](const Error& copyError) {
            // The order matters: the inbox copy is deleted after the copy succeeded, so a failed
            // copy leaves the source in place. From here on the new file is the one that is
            // opened, not the source.
            if (copyError) return fail(completion, copyError);
            (void)deleteTemporaryCopyLocatedInInbox(url);
            MVDocumentController::sharedDocumentController()->openDocumentAtURL(
                destination, [fail, completion](std::shared_ptr<MVDocument> document, const Error& error) {
                    if (!document) return fail(completion, error);
                    // Anything the controller reports along with an opened document is passed on
                    // unchanged.
                    if (completion) completion(document, error);
                });
        });
}

// --- Files ---------------------------------------------------------------------------------------

bool MVDocumentImporter::deleteTemporaryCopyLocatedInInbox(const QUrl& url) {
    // This test must come first, since it is what keeps files outside the inbox from being
    // deleted. The deletion returns an error, so the negation gives true when there was none.
    if (!MVDocumentInbox::itemLocatedInInbox(url)) return false;
    return !MVCoordinatedFileManager::deleteFileNow(url);
}

bool MVDocumentImporter::canImportFileFromURL(const QUrl& url, bool showErrorAlert) {
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) return true;
    if (showErrorAlert) {
        // There may be no application controller; then the result is still false, just without an
        // alert.
        if (MVAppController* app = MVAppController::sharedInstance())
            app->showInfoAlertWithTitle(QStringLiteral("File cannot be downloaded"),
                                        QStringLiteral("Please try again later"));
    }
    return false;
}
