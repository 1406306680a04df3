#pragma once

#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class MVNumericField;
class QComboBox;
class QPushButton;

// The crop tool's panel: the aspect-ratio mode, the two ratio numbers (the
// rectangle's size in the free mode), and Swap, Cancel and Done; Cancel and
// Done act as Escape and Return and are enabled only while a crop rectangle
// exists.
class MVCropToolController : public MVToolOptionsController {
public:
    MVCropToolController() = default;

    void configure() override;
    void updateControls() override;

protected:
    QWidget* loadView() override;

private:
    QPointer<QComboBox> aspectRatio_;
    QPointer<MVNumericField> aspectX_;
    QPointer<MVNumericField> aspectY_;
    QPointer<QPushButton> cancel_;
    QPointer<QPushButton> done_;
};
