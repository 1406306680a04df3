#include "engine/properties/KivRequests.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QVariantMap>

#include <utility>

KivRequestCompletion::KivRequestCompletion(std::function<void()> block) : state_(std::make_shared<State>()) {
    state_->block = std::move(block);
}

std::function<void()> KivRequestCompletion::take() const {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->taken) return {};
    state_->taken = true;
    return std::exchange(state_->block, nullptr);
}

bool KivRequestCompletion::isTaken() const {
    if (!state_) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->taken;
}

namespace {

void post(const QString& name, const QVariant& object = {}) {
    NotificationCenter::defaultCenter()->postNotification(Notification(name, object));
}

}  // namespace

void KivRequestShowAlert(const QString& title, const QString& description) {
    post(KivShowAlertRequestNotification,
         QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("description"), description}});
}

void KivRequestShowProgress(const QString& title, const QString& description, KivProgressAlertKind progressType,
                            bool animated, std::function<void()> completion) {
    const KivRequestCompletion carrier(std::move(completion));
    post(KivShowProgressRequestNotification,
         QVariantMap{{QStringLiteral("title"), title},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("progressType"), static_cast<qint32>(progressType)},
                     {QStringLiteral("animated"), animated},
                     {QStringLiteral("completion"), QVariant::fromValue(carrier)}});
    // Nobody served the request: the caller's work must still go on.
    if (std::function<void()> block = carrier.take()) MainQueue::shared().async(std::move(block));
}

void KivRequestHideProgress() { post(KivHideProgressRequestNotification); }

void KivRequestShowInfoBar(const QString& text, bool autohide) {
    post(KivInfoBarRequestNotification,
         QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("autohide"), autohide}});
}

void KivRequestHideInfoBar() { post(KivInfoBarRequestNotification); }
