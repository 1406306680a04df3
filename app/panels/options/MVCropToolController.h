#pragma once

#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

class MVCropToolMoreController;
class MVNumericField;
class QComboBox;
class QPushButton;

// The crop tool's panel: the aspect-ratio mode, the two ratio numbers (the
// rectangle's size in the free mode), Swap, the more page, and Cancel and
// Done; Cancel and Done act as Escape and Return and are enabled only while a
// crop rectangle exists, following every change of the tool's parameters.
class MVCropToolController : public MVToolOptionsController {
public:
    MVCropToolController() = default;
    ~MVCropToolController() override;

    void configure() override;
    void updateControls() override;
    // Shows the crop tool's more page under the More button.
    void showMore();
    MVCropToolMoreController* morePage() const;

protected:
    QWidget* loadView() override;
    void presetItemChanged(const Notification& notification) override;

private:
    QPointer<QComboBox> aspectRatio_;
    QPointer<MVNumericField> aspectX_;
    QPointer<MVNumericField> aspectY_;
    QPointer<QPushButton> moreButton_;
    QPointer<QPushButton> cancel_;
    QPointer<QPushButton> done_;
    QPointer<MVCropToolMoreController> morePage_;
};
