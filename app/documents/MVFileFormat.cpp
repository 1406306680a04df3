/*
 * Translates between type identifiers, file extensions and files on disk, and answers which of
 * them the app can open. The tests that take a file name look at its extension alone and never
 * touch the disk; only the lookup by URL checks that the item exists, whether it is a directory
 * and, for the native extension, how its contents begin. HEIC and RAW support depends on the image
 * formats Qt reports at run time, so the supported lists can differ between installations.
 */
#include "app/documents/MVFileFormat.h"

#include "foundation/CocoaErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

const QString MVFileFormat::nativeUTI = QStringLiteral("org.morvessan.morvessan");
const QString MVFileFormat::nativeZippedUTI = QStringLiteral("org.morvessan.morvessan.zip");
const QString MVFileFormat::psdUTI = QStringLiteral("com.adobe.photoshop-image");
const QString MVFileFormat::pngUTI = QStringLiteral("public.png");
const QString MVFileFormat::jpegUTI = QStringLiteral("public.jpeg");
const QString MVFileFormat::tiffUTI = QStringLiteral("public.tiff");
const QString MVFileFormat::gifUTI = QStringLiteral("com.compuserve.gif");
const QString MVFileFormat::rawImageUTI = QStringLiteral("public.camera-raw-image");
const QString MVFileFormat::heicUTI = QStringLiteral("public.heic");
const QString MVFileFormat::fontUTI = QStringLiteral("public.font");
const QString MVFileFormat::packageUTI = QStringLiteral("public.package");
const QString MVFileFormat::zipArchiveUTI = QStringLiteral("public.zip-archive");
const QString MVFileFormat::dataUTI = QStringLiteral("public.data");
const QString MVFileFormat::folderUTI = QStringLiteral("public.folder");
const QString MVFileFormat::nativeExtension = QStringLiteral("morvessan");

namespace {

// One match is enough: {"heic", "heif"} passes when Qt lists either. Qt's list comes from the
// image plugins present at run time and is asked for anew on each call.
bool qtReads(std::initializer_list<const char*> formats) {
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    for (const char* format : formats) {
        if (supported.contains(QByteArray(format))) return true;
    }
    return false;
}

// Lower-cased text after the last dot of the file name, without the dot: "Photo.PNG" gives "png",
// "a.tar.gz" gives "gz" and ".psd" gives "psd". Dots in folder names do not count, so
// "/x.psd/notes" gives an empty string, as does a name ending in a dot.
QString extensionOf(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return name.mid(dot + 1).toLower();
}

// The file's extension arrives in lower case, so the lists passed in have to be in lower case too.
bool hasExtensionIn(const QString& file, const QStringList& extensions) {
    const QString extension = extensionOf(file);
    return !extension.isEmpty() && extensions.contains(extension);
}

}  // namespace

bool MVFileFormat::canReadHEIC() { return qtReads({"heic", "heif"}); }
bool MVFileFormat::canReadRAW() { return qtReads({"dng"}); }

// Photoshop files are not in this list; supportedUTIs() adds them next to the native types.
QStringList MVFileFormat::supportedImageUTIs() {
    QStringList list{pngUTI, jpegUTI, tiffUTI, gifUTI};
    if (canReadRAW()) list << rawImageUTI;
    if (canReadHEIC()) list << heicUTI;
    return list;
}

QStringList MVFileFormat::supportedUTIs() {
    return QStringList{nativeUTI, nativeZippedUTI, psdUTI} + supportedImageUTIs();
}

// Unlike the list of image types, this one includes "psd".
QStringList MVFileFormat::supportedImageExtensions() {
    QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpe"), QStringLiteral("jpeg"),
                     QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("gif")};
    if (canReadRAW()) list << QStringLiteral("dng");
    list << QStringLiteral("psd");
    if (canReadHEIC()) list << QStringLiteral("heic");
    return list;
}

QStringList MVFileFormat::nativeUTIs() { return {nativeUTI, nativeZippedUTI}; }
QStringList MVFileFormat::fontUTIs() { return {fontUTI}; }
QStringList MVFileFormat::jpegExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")};
}
QStringList MVFileFormat::tiffExtensions() { return {QStringLiteral("tif"), QStringLiteral("tiff")}; }
QStringList MVFileFormat::hiefExtensions() { return {QStringLiteral("heic"), QStringLiteral("hief")}; }
QStringList MVFileFormat::gifExtensions() { return {QStringLiteral("gif")}; }
QStringList MVFileFormat::rawExtensions() { return {QStringLiteral("dng")}; }

// Goes through the extension lookup, which gives the package type and never the zipped one.
QString MVFileFormat::defaultUTI() { return typeIdentifierForExtension(nativeExtension); }

// Both native types share one extension, so the way back loses the difference: the zipped type
// gives "morvessan", and that extension gives the package type. Types not listed here, such as
// folders, fonts and camera raw images, give an empty string.
QString MVFileFormat::extensionForUTI(const QString& uti) {
    if (uti == nativeUTI || uti == nativeZippedUTI) return nativeExtension;
    if (uti == pngUTI) return QStringLiteral("png");
    if (uti == jpegUTI) return QStringLiteral("jpeg");
    if (uti == tiffUTI) return QStringLiteral("tiff");
    if (uti == gifUTI) return QStringLiteral("gif");
    if (uti == psdUTI) return QStringLiteral("psd");
    if (uti == heicUTI) return QStringLiteral("heic");
    if (uti == zipArchiveUTI) return QStringLiteral("zip");
    return {};
}

bool MVFileFormat::isUTISupported(const QString& uti) { return supportedUTIs().contains(uti); }
bool MVFileFormat::isUTINative(const QString& uti) { return nativeUTIs().contains(uti); }
bool MVFileFormat::isMorvessanType(const QString& uti) { return uti == nativeUTI || uti == nativeZippedUTI; }
// The zipped native type is left out because it is a single file on disk; isZip() covers it
// instead.
bool MVFileFormat::isFilePackage(const QString& uti) { return uti == packageUTI || uti == nativeUTI; }
bool MVFileFormat::isZip(const QString& uti) { return uti == zipArchiveUTI || uti == nativeZippedUTI; }
bool MVFileFormat::isPNGType(const QString& uti) { return uti == pngUTI; }
bool MVFileFormat::isJPEGType(const QString& uti) { return uti == jpegUTI; }
bool MVFileFormat::isTIFFType(const QString& uti) { return uti == tiffUTI; }

bool MVFileFormat::isMorvessanFile(const QString& file) { return extensionOf(file) == nativeExtension; }
bool MVFileFormat::isFileNative(const QString& file) { return isMorvessanFile(file); }
bool MVFileFormat::isAdobePSDFile(const QString& file) { return extensionOf(file) == QStringLiteral("psd"); }
bool MVFileFormat::isPNGFile(const QString& file) { return extensionOf(file) == QStringLiteral("png"); }
bool MVFileFormat::isJPEGFile(const QString& file) { return hasExtensionIn(file, jpegExtensions()); }
bool MVFileFormat::isTIFFFile(const QString& file) { return hasExtensionIn(file, tiffExtensions()); }
// The reader is asked first: without HEIC support in Qt no file passes, whatever its extension.
// isRAWFile() works the same way.
bool MVFileFormat::isHEIFFile(const QString& file) { return canReadHEIC() && hasExtensionIn(file, hiefExtensions()); }
bool MVFileFormat::isGIFFile(const QString& file) { return hasExtensionIn(file, gifExtensions()); }
bool MVFileFormat::isRAWFile(const QString& file) { return canReadRAW() && hasExtensionIn(file, rawExtensions()); }

// Photoshop files do not count as images here; isFileSupported() tests for them separately.
bool MVFileFormat::isImageFile(const QString& file) {
    return isPNGFile(file) || isJPEGFile(file) || isTIFFFile(file) || isHEIFFile(file) || isGIFFile(file) ||
           isRAWFile(file);
}

bool MVFileFormat::isFileSupported(const QString& file) {
    return isMorvessanFile(file) || isImageFile(file) || isAdobePSDFile(file);
}

// Expects the extension without its dot, in any case: "JPE" gives the JPEG type, while ".png"
// falls through to plain data. Whether Qt can read the format plays no part, so "dng" gives the
// raw type even where isUTISupported() then refuses it. The zipped native type never comes from
// here, as the extension alone cannot tell it from a package.
QString MVFileFormat::typeIdentifierForExtension(const QString& extension) {
    const QString e = extension.toLower();
    if (e == nativeExtension) return nativeUTI;
    if (e == QStringLiteral("png")) return pngUTI;
    if (jpegExtensions().contains(e)) return jpegUTI;
    if (tiffExtensions().contains(e)) return tiffUTI;
    if (e == QStringLiteral("gif")) return gifUTI;
    if (e == QStringLiteral("psd")) return psdUTI;
    if (e == QStringLiteral("heic") || e == QStringLiteral("heif")) return heicUTI;
    if (e == QStringLiteral("dng")) return rawImageUTI;
    if (e == QStringLiteral("ttf") || e == QStringLiteral("otf") || e == QStringLiteral("ttc") || e == QStringLiteral("otc"))
        return fontUTI;
    if (e == QStringLiteral("zip")) return zipArchiveUTI;
    return dataUTI;
}

// An empty result comes with the error filled in, and only for a URL that is not local or an item
// that does not exist. Unknown kinds of existing files give the plain data type instead.
QString MVFileFormat::typeIdentifierForURL(const QUrl& url, Error* error) {
    if (!url.isLocalFile()) {
        Error::fill(error, Error(NSCocoaErrorDomain, NSFileReadNoSuchFileError, {{Error::FilePathKey, url.toString()}}));
        return {};
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        Error::fill(error, Error(NSCocoaErrorDomain, NSFileReadNoSuchFileError, {{Error::FilePathKey, path}}));
        return {};
    }
    const QString extension = extensionOf(path);
    // Directories are settled before any file test, so a folder named "photo.png" is a folder and
    // not an image.
    if (info.isDir()) return extension == nativeExtension ? nativeUTI : folderUTI;
    if (extension == nativeExtension) {
        QFile file(path);
        // These four bytes open the first entry of a ZIP file. A native file that cannot be
        // opened, is shorter or starts differently counts as plain data, without an error. An
        // archive with no entries starts with another signature and so ends up as plain data too.
        if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4)) return nativeZippedUTI;
        return dataUTI;
    }
    // For the remaining files the extension decides alone; their contents are not read.
    return typeIdentifierForExtension(extension);
}
