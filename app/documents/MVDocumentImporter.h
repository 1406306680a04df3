#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KivImage3;
class MVDocument;
class QImageReader;

// Makes new documents out of what is not a document of the program yet: an
// image file, an image in memory, or a copy of a document file. Images are
// fitted into the storage manager's limits (the largest pixel count and the
// largest side, read on every call): a picture that was scaled down still
// gives a document, and the error then is the notice 107 that says so. The
// size is read from the file's header first, and a picture too large to be
// decoded at all is refused with 106 before any pixel memory is taken.
//
// A file that is a copy in one of the program's inbox folders is deleted once
// it has been read or copied; no other file is ever deleted. Nothing here
// shows failures (the opener and the picker do), except the alert of
// canImportFileFromURL. Main thread only; completions run on the main thread.
class MVDocumentImporter {
public:
    using Completion = std::function<void(std::shared_ptr<MVDocument> document, const Error& error)>;
    using ImageCompletion = std::function<void(const QImage& image, const Error& error)>;

    // How many times the pixel limit a file's picture may hold and still be
    // read and scaled down; a larger one is refused unread.
    static constexpr uint64_t decodablePixelsFactor = 8;

    static std::shared_ptr<MVDocumentImporter> sharedDocumentImporter();

    // Routes by the file's name: images, PSD files, else a copy of a document file.
    void importDocument(const QUrl& url, Completion completion);
    void importImageAtURL(const QUrl& url, Completion completion);
    // A layered PSD file as a new document named after the file; 101 over the
    // reader's reason when the file cannot be read. A document that opened
    // comes with the reader's notice when the painter must be told that layers
    // may look different or were damaged (OVPhotoshopImportNotice), else no error.
    void importPSDFileAtURL(const QUrl& url, Completion completion);
    // The PSD file made into a document model (main thread), or none with why;
    // `notice` (when given) gets what the painter must be told about it.
    static std::shared_ptr<KivImage3> readPSDFileFromURL(const QUrl& url, Error* error, Error* notice = nullptr);
    void importImage(const QImage& image, const QString& named, const QVariantMap& properties, Completion completion);
    // Copies the document file under a unique name into the documents folder and opens the copy.
    void importDocumentCopy(const QUrl& url, Completion completion);

    // Reads the file under file coordination and decodes it upright (the
    // file's orientation applied) and fitted; the error is the read's, 259
    // over it for bytes that are no image, 106 for a picture too large to
    // decode, else the 107 notice when the picture was scaled down.
    void readImageFromURL(const QUrl& url, ImageCompletion completion);
    // The decoding step of readImageFromURL on bytes already read.
    static QImage decodeImageData(const QByteArray& data, Error* error);
    // The image fitted to the limits; `error` (when given) gets the 107 notice
    // over what it held when the image was scaled down.
    static QImage processImageBeforeUse(const QImage& image, Error* error);
    // The size a picture of `size` pixels is scaled to, or none when it fits:
    // over the pixel limit the scale is sqrt(limit / pixels), rounded down;
    // longer than the side limit the long side becomes the limit, rounded to
    // the nearest pixel; the smaller scale wins. Never below one pixel.
    static std::optional<QSize> fittedPixelSize(QSize size, uint64_t maxPixels, uint64_t maxSide);
    // Lets the reader allocate what a picture of that many pixels needs, in
    // place of Qt's default limit; for this reader only.
    static void allowDecodingPixels(QImageReader& reader, uint64_t pixels);
    // The text of the 107 notice for a picture scaled from `from` to `to`.
    static Error rescaleNotice(QSize from, QSize to);

    // Deletes the file when it lies in one of the inbox folders; whether it did.
    static bool deleteTemporaryCopyLocatedInInbox(const QUrl& url);
    // Whether a file exists at the URL; otherwise, when asked, the alert
    // "File cannot be downloaded" says so.
    static bool canImportFileFromURL(const QUrl& url, bool showErrorAlert);
};
