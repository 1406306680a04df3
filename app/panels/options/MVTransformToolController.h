#pragma once

#include "app/panels/options/MVToolOptionsController.h"

#include <QPointer>

#include <array>

class MVTransformToolMoreController;
class QPushButton;

// The free transform tool's panel: Cancel and Done (as Escape and Return), the
// more page, a snap button whose two lines tell whether snapping is on, the
// mode's segments with the options strip of the current mode, and on the free
// mode the coordinates of the point chosen for editing. While the panel is in
// the bar, a key view of nudge buttons sits above the bar's right end.
//
// Only the current mode's strip is in the view; the others wait with the
// panel. Changes of "mode", "freePoint" and "snap" from anywhere reach the
// panel through the tool's change notification.
class MVTransformToolController : public MVToolOptionsController {
public:
    // The modes 1 to 6.
    enum Mode { Scale = 1, Rotate, Move, Skew, Perspective, Free };

    MVTransformToolController() = default;
    ~MVTransformToolController() override;

    void configure() override;
    void updateSnapButton();
    void updateModeView();
    void updatePointView();
    // Puts the nudge keys over the bar's right end, once per showing.
    void showKeysView();
    void showMore();

    QPushButton* snapButton() const { return snapButton_; }
    QWidget* modeOptionsView() const { return modeOptionsView_; }
    // The strip of mode 1 to 6.
    QWidget* modeView(int mode) const;
    // The coordinate fields of corner 1 to 4 and, as 5, of the pivot.
    QWidget* pointView(int point) const;
    QWidget* keysView() const { return keysView_; }
    MVTransformToolMoreController* morePage() const;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void presetItemChanged(const Notification& notification) override;

private:
    QWidget* makeModeView(int mode);
    QWidget* makeKeysView();

    QPointer<QPushButton> moreButton_;
    QPointer<QPushButton> snapButton_;
    QPointer<QWidget> modeOptionsView_;
    std::array<QPointer<QWidget>, 6> modeViews_;
    std::array<QPointer<QWidget>, 5> pointViews_;
    QPointer<QWidget> keysView_;
    QPointer<MVTransformToolMoreController> morePage_;
};
