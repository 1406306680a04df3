/*
 * Stores the switch through the base class, then resets the thumbnails of each open document that
 * has an image, even when the row has no setting name.
 */
#include "app/shell/MVPrefLayerThumbnailsSwitchCell.h"

#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "engine/document/KivImage3.h"

void MVPrefLayerThumbnailsSwitchCell::valueChanged(bool on) {
    MVPrefMVSettingsSwitchCell::valueChanged(on);
    const auto documents = MVDocumentControllerInterface::shared();
    if (!documents) return;
    for (const auto& document : documents->documents())
        if (const auto image = document ? document->kivImage() : nullptr) image->resetLayersThumbnails();
}
