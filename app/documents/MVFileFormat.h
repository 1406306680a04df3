#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The file types the program understands: the document's own two types, the
// layered PSD type, the flat image types and fonts. No state: every list is
// built anew on each call.
//
// Type identifiers stand in for the platform's: a file's type comes from
// typeIdentifierForURL (a directory named "*.morvessan" is a document package,
// a regular "*.morvessan" file starting with "PK\3\4" the zipped form, other
// files by extension). Image types that Qt cannot read here (HEIC, camera raw)
// are offered only when an image plugin for them is installed.
class MVFileFormat {
public:
    static const QString nativeUTI;        // "org.morvessan.morvessan": the package
    static const QString nativeZippedUTI;  // "org.morvessan.morvessan.zip": its zipped form
    static const QString psdUTI;           // "com.adobe.photoshop-image"
    static const QString pngUTI;           // "public.png"
    static const QString jpegUTI;          // "public.jpeg"
    static const QString tiffUTI;          // "public.tiff"
    static const QString gifUTI;           // "com.compuserve.gif"
    static const QString rawImageUTI;      // "public.camera-raw-image"
    static const QString heicUTI;          // "public.heic"
    static const QString fontUTI;          // "public.font"
    static const QString packageUTI;       // "public.package": directories shown as one file
    static const QString zipArchiveUTI;    // "public.zip-archive"
    static const QString dataUTI;          // "public.data": any other file
    static const QString folderUTI;        // "public.folder": any other directory
    static const QString nativeExtension;  // "morvessan"

    static QStringList supportedUTIs();
    static QStringList supportedImageUTIs();
    static QStringList supportedImageExtensions();
    static QStringList nativeUTIs();
    static QStringList fontUTIs();
    static QStringList jpegExtensions();
    static QStringList tiffExtensions();
    static QStringList hiefExtensions();
    static QStringList gifExtensions();
    static QStringList rawExtensions();

    // The identifier preferred for the extension "morvessan": the package's.
    static QString defaultUTI();
    // The preferred extension of a type; empty when there is none.
    static QString extensionForUTI(const QString& uti);

    static bool isUTISupported(const QString& uti);
    static bool isUTINative(const QString& uti);
    static bool isMorvessanType(const QString& uti);
    static bool isFilePackage(const QString& uti);
    static bool isZip(const QString& uti);
    static bool isPNGType(const QString& uti);
    static bool isJPEGType(const QString& uti);
    static bool isTIFFType(const QString& uti);

    // Tests on a file name or path, by its last extension (any letter case).
    static bool isMorvessanFile(const QString& file);
    static bool isFileNative(const QString& file);
    static bool isAdobePSDFile(const QString& file);
    static bool isPNGFile(const QString& file);
    static bool isJPEGFile(const QString& file);
    static bool isTIFFFile(const QString& file);
    static bool isHEIFFile(const QString& file);
    static bool isGIFFile(const QString& file);
    static bool isRAWFile(const QString& file);
    static bool isImageFile(const QString& file);
    static bool isFileSupported(const QString& file);

    // The type identifier of the item at a local file URL (symbolic links
    // followed); empty with an error when it does not exist or is not local.
    static QString typeIdentifierForURL(const QUrl& url, Error* error);
    // The type identifier of a file extension (any letter case); "public.data"
    // for an unknown one.
    static QString typeIdentifierForExtension(const QString& extension);

    // Whether Qt reads HEIC or camera raw images here.
    static bool canReadHEIC();
    static bool canReadRAW();

private:
    MVFileFormat() = delete;
};
