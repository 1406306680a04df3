#pragma once

#include "app/mainview/MVDocumentStandInPicture.h"

#include <QWidget>

// Covers the canvas view while a document's layers are read: the canvas's
// background with the document's stand-in picture where the document will be
// shown. It is no canvas: pointer input on it goes nowhere, so nothing is
// painted on a document the painter does not see. It follows the view's size
// (a window still being laid out when a start reopens a document), the
// picture fitted again into it as the document will be.
class MVDocumentStandIn : public QWidget {
public:
    MVDocumentStandIn(QWidget* canvasView, MVDocumentStandInPicture picture);

    const MVDocumentStandInPicture& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MVDocumentStandInPicture picture_;
};
