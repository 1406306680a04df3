#pragma once

#include <memory>

class KivColorPresetItem;

// Told by the colour editor about its buttons and its colour; besides these it
// asks its root to size its areas and to change the view mode.
class MVColorEditorControllerDelegate {
public:
    virtual ~MVColorEditorControllerDelegate() = default;
    virtual void donePressed() {}
    virtual void cancelPressed() {}
    virtual void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) { (void)color; }
    virtual void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) { (void)color; }
    virtual void showCollectionView() {}
    virtual void hideCollectionView() {}
    virtual void showEditor() {}
    virtual void showValues() {}
    virtual void showThumbnailsOnly() {}
};
