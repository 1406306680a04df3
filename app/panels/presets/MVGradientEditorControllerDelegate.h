#pragma once

#include <memory>

class KivGradientPresetItem;

// Told by the gradient editor about its buttons and its gradient; besides
// these it asks its root to size its areas and to change the view mode.
class MVGradientEditorControllerDelegate {
public:
    virtual ~MVGradientEditorControllerDelegate() = default;
    virtual void donePressed() {}
    virtual void cancelPressed() {}
    virtual void gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) { (void)gradient; }
    virtual void gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) { (void)gradient; }
    virtual void showCollectionView() {}
    virtual void hideCollectionView() {}
    virtual void showEditor() {}
    virtual void showThumbnailsOnly() {}
};
