#pragma once

#include <QPushButton>

#include <functional>
#include <memory>

class KivImage3;
class MVLayerActionSheet;

// The lock and mask button of the layers panel's settings bar. Its sheet
// locks or unlocks the transparency and the position of the last selected
// layer and turns it into a mask or a clipping mask or back; each entry is one
// change of the layer's properties, which the document records as an undo
// step and spreads to the other selected layers.
class MVLayerLockMaskButton : public QPushButton {
public:
    using ImageProvider = std::function<std::shared_ptr<KivImage3>()>;

    explicit MVLayerLockMaskButton(ImageProvider activeImage, QWidget* parent = nullptr);

    // Builds the sheet for the layer selected now and pops it at this button,
    // owned by `presenter`, when it holds more than "Cancel"; returns it, or
    // null when there is nothing to offer.
    MVLayerActionSheet* settingsAction(QWidget& presenter);

private:
    void commonInit();

    ImageProvider activeImage_;
};
