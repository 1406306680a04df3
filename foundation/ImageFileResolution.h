#pragma once

#include <QByteArray>

#include <optional>

// The resolution an encoded image's own format records, read and written in
// place: the JFIF header of a JPEG, the "pHYs" chunk of a PNG, the first
// directory's XResolution, YResolution and ResolutionUnit of a TIFF. Nothing
// else of the file changes, the pixels least of all.

struct ImageFileResolution {
    double dpiWidth = 0;
    double dpiHeight = 0;
};

// The resolution in dots per inch, when the file records one in a real unit
// (a JFIF aspect ratio or a pHYs chunk of unit 0 is none).
std::optional<ImageFileResolution> jpegJFIFResolution(const QByteArray& data);
std::optional<ImageFileResolution> pngPhysicalResolution(const QByteArray& data);

// Sets the resolution (dots per inch, at least 1); false, with the data
// unchanged, when the file has no place for it (a JPEG without a JFIF header, a
// TIFF whose first directory lacks the resolution tags).
bool setJPEGJFIFResolution(QByteArray& data, ImageFileResolution resolution);
// Replaces the PNG's "pHYs" chunk, or adds one after the header.
bool setPNGPhysicalResolution(QByteArray& data, ImageFileResolution resolution);
bool setTIFFResolution(QByteArray& data, ImageFileResolution resolution);
