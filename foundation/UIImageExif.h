#pragma once

#include <QByteArray>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// Image metadata as property dictionaries of the platform's image-property form:
// top-level "PixelWidth", "PixelHeight", "Orientation", "DPIWidth" and
// "DPIHeight"; "{TIFF}" (the first directory's descriptive tags: "Orientation",
// "Software", "Make", "XResolution", ...), "{Exif}" (the Exif directory's tags)
// and "{GPS}" (the GPS tags without their "GPS" prefix). Numbers are integers or
// doubles (rationals as their quotient), tags with several values lists, text
// tags strings and byte blocks QByteArray.

// The properties of the first image of the file; nullopt when the file cannot be
// read or is not an image.
std::optional<QVariantMap> exifWithFileURL(const QUrl& url);
// The same for encoded image data.
std::optional<QVariantMap> exifWithImageData(const QByteArray& data);

// The properties of a photo-library asset. There is no photo library here: the
// completion is called at once with nullopt.
void exifWithAssetURL(const QUrl& url, const std::function<void(std::optional<QVariantMap>)>& completion);

// The encoded image with the properties written into its metadata (the image
// itself is not re-encoded; tags that describe the pixel layout are never
// written). A null QByteArray for null data; the data unchanged when it is not
// an image whose metadata can be written.
// The resolution ("DPIWidth", "DPIHeight") is stated alike in every header the
// file carries: the Exif tags and the format's own (a JPEG's JFIF header, a PNG's
// pHYs chunk, a TIFF's resolution tags). A side that is no usable number (below 1,
// not finite, not a number) takes the other side's value, and the figures are
// whole dots per inch up to 65535, which every one of those headers holds. With
// neither side usable no Exif resolution is written (nor "{TIFF}" resolution
// tags copied) and the format's own header stays as the encoder wrote it.
QByteArray appendExifData(const QVariantMap& properties, const QByteArray& toImageData);

// The tag's own name, as the dictionary of the directory ("{TIFF}", "{Exif}",
// "{GPS}") spells it, for any spelling the metadata library accepts ("0x0112"
// is "Orientation"); nullopt for a name that is no tag's, or holds anything
// other than ASCII letters and digits.
std::optional<QString> normalizedTagName(const QString& dictionary, const QString& name);
