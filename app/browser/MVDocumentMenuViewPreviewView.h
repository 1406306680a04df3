#pragma once

#include <QImage>
#include <QLabel>

// A document's small preview in the open-documents menu, framed in white at 0.4.
class MVDocumentMenuViewPreviewView : public QLabel {
public:
    explicit MVDocumentMenuViewPreviewView(QWidget* parent = nullptr);
    void setPreviewImage(const QImage& image);
};
