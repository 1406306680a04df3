#pragma once

#include "platform/CGSize.h"

#include <QImage>

class KivBrushPresetItem;

// What a brush asks of the brushes library: to remember its pattern settings
// for the next brush, to keep its big thumbnails on disk, and to paint its
// preview stroke in the library's brush-preview document. The brushes container
// implements it and installs itself with `KivBrushPresetItem::setBrushesContainer`;
// without one, brushes remember nothing and their thumbnails show no stroke.
class KivBrushesContainerInterface {
public:
    virtual ~KivBrushesContainerInterface() = default;

    // Remembers the brush's pattern and its "patternScale", "patternOpacity",
    // "patternEachStroke" and "patternInvert".
    virtual void storePatternDataFromBrush(const KivBrushPresetItem& brush) = 0;
    // The cached big thumbnail of the brush at that size in points, or a null image.
    virtual QImage cachedThumbnailForBrush(const KivBrushPresetItem& brush, CGSize size) = 0;
    virtual void cacheSaveThumbnailForBrush(const KivBrushPresetItem& brush, const QImage& image) = 0;
    // Deletes the brush's cached thumbnail files.
    virtual void cacheInvalidateThumbnailForBrush(const KivBrushPresetItem& brush) = 0;
    // The brush's preview stroke painted over the preview document's grey, as an
    // image of that many pixels at the screen scale; a null image when it cannot.
    virtual QImage previewImageForBrush(KivBrushPresetItem& brush, CGSize pixelSize) = 0;
};
