#pragma once

#include "app/controls/MVTableViewCell.h"
#include "engine/properties/MVActionProtocol.h"

#include <memory>

// A row that runs a named action when clicked: the binder finds the action by
// the row's `actionName` and hands it the target, held weakly. The title is
// white in the semibold face.
class MVActionTableViewCell : public MVTableViewCell, public MVActionProtocol {
public:
    explicit MVActionTableViewCell(const QString& title, QWidget* parent = nullptr);

    std::optional<QString> actionName() const override { return actionName_; }
    void setActionName(const QString& name) { actionName_ = name; }
    void configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& target) override;
    // Sends the action to its target, when both are there.
    void selectionAction(MVNavigationController* navigationController) override;

private:
    std::optional<QString> actionName_;
    QString action_;
    std::weak_ptr<KivActionTarget> target_;
};
