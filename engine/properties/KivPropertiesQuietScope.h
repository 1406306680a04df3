#pragma once

#include "engine/properties/KivProperties.h"

#include <memory>

// Holds back a property set's delegate calls and (or) its notifications for the
// life of the scope, then puts both back as they were, so nested scopes and
// sets that were quiet already stay as their owner left them. A null set is
// ignored.
class KivPropertiesQuietScope {
public:
    KivPropertiesQuietScope(std::shared_ptr<KivProperties> set, bool delegate, bool notifications)
        : set_(std::move(set)),
          delegate_(set_ && set_->isDelegateEnabled()),
          notifications_(set_ && set_->areNotificationsEnabled()) {
        if (!set_) return;
        if (delegate) set_->disableDelegate();
        if (notifications) set_->disableNotifications();
    }
    ~KivPropertiesQuietScope() {
        if (!set_) return;
        if (delegate_) set_->enableDelegate();
        if (notifications_) set_->enableNotifications();
    }
    KivPropertiesQuietScope(const KivPropertiesQuietScope&) = delete;
    KivPropertiesQuietScope& operator=(const KivPropertiesQuietScope&) = delete;

private:
    std::shared_ptr<KivProperties> set_;
    bool delegate_;
    bool notifications_;
};
