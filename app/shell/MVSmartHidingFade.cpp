#include "app/shell/MVSmartHidingFade.h"

#include <map>

void MVSmartHidingFade::hide(QWidget* host, const std::function<std::optional<MVSmartHidingRecords>()>& run) {
    if (records_ || !run) return;
    // Restored values first, so that the run records what the widgets really have.
    if (fade_) fade_->finish();
    fade_.reset();
    std::optional<MVSmartHidingRecords> records = run();
    if (!records) return;
    host_ = host;
    records_ = std::move(records);
    // The run set its opacities at once: each widget starts again from what it
    // had (its first record) and fades out from there.
    std::map<QWidget*, double> from;
    for (const MVSmartHidingRecord& record : *records_)
        if (record.view && record.alpha) from.emplace(record.view.data(), *record.alpha);
    fade_ = std::make_unique<MVFadeTransition>();
    for (const auto& [view, alpha] : from) {
        setSmartHidingAlpha(view, alpha);
        fade_->fade(view, 0.0);
    }
    fade_->start();
}

void MVSmartHidingFade::restore() {
    if (!records_) return;
    const MVSmartHidingRecords records = std::move(*records_);
    records_.reset();
    // Where the fade out has got to, then the restored values as targets.
    std::map<QWidget*, double> now;
    for (const MVSmartHidingRecord& record : records)
        if (record.view && record.alpha) now.emplace(record.view.data(), smartHidingAlpha(record.view));
    fade_.reset();
    smartUnhideWithArray(host_, records);
    fade_ = std::make_unique<MVFadeTransition>();
    for (const auto& [view, alpha] : now) {
        const double target = smartHidingAlpha(view);
        setSmartHidingAlpha(view, alpha);
        fade_->fade(view, target);
    }
    fade_->start();
}
