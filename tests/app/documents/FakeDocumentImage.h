/*
 * Lets document tests save and open packages without the engine. An image turns its description,
 * pixels and identifier into a dictionary and one layer file; readFake goes the other way, from
 * the dictionary to the file that the stored identifier names. A round trip works because both
 * directions build the layer path with the same method. prepareFakeDocumentsFolder installs that
 * reader and has to run before a test opens a package.
 */
#pragma once

#include "app/documents/MVDocumentImage.h"
#include "foundation/CocoaErrors.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <memory>
#include <optional>

namespace documenttests {

// A small image standing in for the engine's: a description, one layer of
// pixels written as "Layers/<identifier>.bmp.lz4" (PNG bytes will do here).
class FakeImage : public MVDocumentImage {
public:
    QVariantMap description;
    QString rootIdentifier = "ROOT-1";
    QImage pixels;
    std::optional<Error> readProblem;
    bool failLayerWrite = false;
    int layerWrites = 0;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();

    // Depends on rootIdentifier, so readFake restores the identifier before it asks for the path.
    QString layerPath(const QUrl& package) const {
        return QDir(package.toLocalFile()).filePath("Layers/" + rootIdentifier + ".bmp.lz4");
    }

    QVariantMap dictionaryValue() const override {
        // The three fixed keys go in last and win over equal keys in the description, so the size
        // is that of the pixels held now. readFake takes them out again, which keeps them from
        // piling up in the description.
        QVariantMap map = description;
        map["width"] = pixels.width();
        map["height"] = pixels.height();
        map["identifier"] = rootIdentifier;
        return map;
    }
    QString identifier() const override { return rootIdentifier; }
    void writeToURL(const QUrl& url, const QUrl&, Error* error) override {
        // Counted before anything can fail, so this is the number of attempts and includes failed
        // ones.
        ++layerWrites;
        QDir().mkpath(url.toLocalFile() + "/Layers");
        QFile file(layerPath(url));
        if (!file.open(QIODevice::WriteOnly)) return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixels.save(&buffer, "PNG");
        // Of 100 encoded bytes 50 reach the file, which stays behind in the package while the
        // error is reported. A test can so look at both the error and the damaged remains.
        if (failLayerWrite) {
            // The disk fills half-way through the file.
            file.write(bytes.left(bytes.size() / 2));
            MVChainError(error, Error("Posix", 28, {{Error::LocalizedDescriptionKey, "No space left on device"}}));
            return;
        }
        file.write(bytes);
    }
    // Holds what went wrong while reading, so an image can be open and usable and still carry an
    // error.
    std::optional<Error> error() const override { return readProblem; }
    QImage getOSImageWithMaxSize(CGSize size, double) override {
        return pixels.scaled(QSize(int(size.width), int(size.height)), Qt::KeepAspectRatio);
    }
    CGSize size() const override { return CGSizeMake(pixels.width(), pixels.height()); }
    std::shared_ptr<UndoManager> undoManager() const override { return undo; }
    bool hasActiveLayer() const override { return true; }
    void updateActiveLayer() override {}
    bool isEditingInProgress() const override { return false; }
    // Size and dictionary are read from the pixels, so both give 0 x 0 after this.
    void cleanup() override { pixels = QImage(); }
};

// Tells two kinds of trouble apart. A dictionary without a size fills `error` and returns an image
// with no pixels, not null; a layer file that does not load leaves `error` alone and is noted in
// the readProblem of an image that opens.
inline std::shared_ptr<MVDocumentImage> readFake(const QVariantMap& dictionary, const QUrl& url, Error* error) {
    auto image = std::make_shared<FakeImage>();
    if (!dictionary.contains("width") || !dictionary.contains("height")) {
        MVChainError(error, MVDocumentError(MVDocumentErrorCorruptedDocument));
        return image;
    }
    image->rootIdentifier = dictionary.value("identifier").toString();
    image->description = dictionary;
    image->description.remove("width");
    image->description.remove("height");
    image->description.remove("identifier");
    const QString path = image->layerPath(url);
    if (!image->pixels.load(path, "PNG")) {
        // A missing layer file leaves the layer empty and the image opens.
        image->pixels = QImage(dictionary["width"].toInt(), dictionary["height"].toInt(), QImage::Format_ARGB32);
        // QImage leaves new pixels uninitialised, so without the fill the empty layer would hold
        // chance values.
        image->pixels.fill(Qt::transparent);
        image->readProblem = MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorMissingLayerFile),
                                                        Error(NSCocoaErrorDomain, 260, {{Error::FilePathKey, path}}));
    }
    return image;
}

// One pixel differs from the rest, off the centre, so a misplaced picture does not compare equal:
// mirrored sideways, the pixel at (3, 2) of 8 x 6 would land at (4, 2), and upside down at (3, 3).
inline std::shared_ptr<FakeImage> paintedImage(QRgb colour) {
    auto image = std::make_shared<FakeImage>();
    image->pixels = QImage(8, 6, QImage::Format_ARGB32);
    image->pixels.fill(colour);
    image->pixels.setPixel(3, 2, qRgba(10, 20, 30, 255));
    image->description = {{"resolution", 144}, {"layers", QVariantList{QVariantMap{{"name", "Sky"}}}}};
    return image;
}

// A new temporary folder holding the program's temporary files ("tmp") and a
// "docs" folder, with the fake image's reader installed.
inline QDir prepareFakeDocumentsFolder() {
    const QDir dir(testsupport::makeTemporaryDirectory());
    // Starts from the defaults so that only the temporary folder moves. The locations and the
    // reader are program-wide and remain set after the return.
    KivDirectoryUtility::Locations locations = KivDirectoryUtility::defaultLocations();
    locations.temporary = dir.filePath("tmp");
    KivDirectoryUtility::setLocations(locations);
    MVDocumentImage::setReader(readFake);
    QDir().mkpath(dir.filePath("docs"));
    return dir;
}

}  // namespace documenttests
