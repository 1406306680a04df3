#pragma once

#include <QString>

// The names inside a document package "<name>.morvessan":
//   Data/data.json            the image's description (pretty-printed JSON)
//   Data/DocumentIdentifier   the root layer group's identifier, no line break
//   Layers/<identifier>.bmp.lz4   one pixel file per layer with pixels
//   Selection/<identifier>.bmp.lz4 the selection mask, while there is one
//   QuickLook/Preview.png, QuickLook/Thumbnail.png
//   Videos/                   the time-lapse segments
namespace MVDocumentPackage {
inline const QString DataDirectoryName = QStringLiteral("Data");
inline const QString LayersDirectoryName = QStringLiteral("Layers");
inline const QString SelectionDirectoryName = QStringLiteral("Selection");
inline const QString QuickLookDirectoryName = QStringLiteral("QuickLook");
inline const QString VideosDirectoryName = QStringLiteral("Videos");
inline const QString DataFileName = QStringLiteral("data.json");
inline const QString DocumentIdentifierFileName = QStringLiteral("DocumentIdentifier");
inline const QString PreviewFileName = QStringLiteral("Preview.png");
inline const QString ThumbnailFileName = QStringLiteral("Thumbnail.png");
inline const QString LayerFileExtension = QStringLiteral("bmp.lz4");
inline const QString UntitledDocumentName = QStringLiteral("Untitled");
inline const QString PhotoDocumentName = QStringLiteral("Photo");
}  // namespace MVDocumentPackage
