#pragma once

#include <QString>

#include <memory>

class KivActionTarget;

// A named action of a property set and the object it is sent to (held weakly).
class KivPropertiesAction {
public:
    static std::shared_ptr<KivPropertiesAction> initWithActionName(const QString& actionName,
                                                                   std::weak_ptr<KivActionTarget> andTarget);

    const QString& actionName() const { return actionName_; }
    std::shared_ptr<KivActionTarget> target() const { return target_.lock(); }

private:
    QString actionName_;
    std::weak_ptr<KivActionTarget> target_;
};
