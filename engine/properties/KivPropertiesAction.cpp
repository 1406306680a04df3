#include "engine/properties/KivPropertiesAction.h"

std::shared_ptr<KivPropertiesAction> KivPropertiesAction::initWithActionName(const QString& actionName,
                                                                             std::weak_ptr<KivActionTarget> target) {
    auto action = std::make_shared<KivPropertiesAction>();
    action->actionName_ = actionName;
    action->target_ = std::move(target);
    return action;
}
