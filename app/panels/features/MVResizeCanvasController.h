#pragma once

#include "app/panels/features/MVResizeController.h"

// The Resize Canvas dialog: the new size and the anchor the old content keeps.
// A side that would take the image past the pixel budget is cut back to what
// the other side allows, and the info bar says why.
class MVResizeCanvasController : public MVResizeController {
public:
    explicit MVResizeCanvasController(QWidget* parent = nullptr);

    static const QString TooLargeFormat;  // "The image is too large. Max image size (width * height) is %d megapixels"

protected:
    void addRows() override;
    void lengthChanged(const QString& key) override;
};
