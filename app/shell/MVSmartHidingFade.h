#pragma once

#include "app/shell/MVFadeTransition.h"
#include "app/shell/UIViewControllerSmartHiding.h"

#include <QPointer>

#include <functional>

#include <memory>
#include <optional>

// A panel's smart hiding with its fades: the widgets a hiding run fades go
// from where they are to nothing over a fade transition, and come back the
// same way to exactly what they were when the panel restores them; the
// backgrounds are cleared and given back at once. The panel keeps one of
// these and calls `hide` when a control's editing starts and `restore` when it
// ends; a second `hide` before the restore changes nothing.
class MVSmartHidingFade {
public:
    MVSmartHidingFade() = default;
    MVSmartHidingFade(const MVSmartHidingFade&) = delete;
    MVSmartHidingFade& operator=(const MVSmartHidingFade&) = delete;

    // Finishes a fade still running, then makes the hiding run for `host`
    // (which answers none when it found nothing to hide); the widgets it
    // faded start fading out from where they were.
    void hide(QWidget* host, const std::function<std::optional<MVSmartHidingRecords>()>& run);
    // Gives everything back and posts the end of the hiding; nothing when nothing is hidden.
    void restore();
    bool isHiding() const { return records_.has_value(); }
    // The fade running, or null.
    const MVFadeTransition* transition() const { return fade_.get(); }

private:
    QPointer<QWidget> host_;
    std::optional<MVSmartHidingRecords> records_;
    std::unique_ptr<MVFadeTransition> fade_;
};
