#pragma once

#include <memory>

class KivImagePresetItem;

// Told by the image editor page about its buttons and its image; besides these
// it asks its root to lay out its collection and to change the view mode.
class MVImageEditorControllerDelegate {
public:
    virtual ~MVImageEditorControllerDelegate() = default;
    virtual void donePressed() {}
    virtual void cancelPressed() {}
    virtual void imageObjectChanged(const std::shared_ptr<KivImagePresetItem>& image) { (void)image; }
    virtual void showCollectionView() {}
    virtual void hideCollectionView() {}
    virtual void showEditor() {}
    virtual void showThumbnailsOnly() {}
    // The large preview's picture as shown (inverted when the preview is), or none.
    virtual std::shared_ptr<KivImagePresetItem> currentImage() const { return nullptr; }
};
