#pragma once

#include "app/controls/MVTableViewCell.h"
#include "engine/properties/MVControlProtocol.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

// A row that carries one or two property-bound controls under a title. The
// binder hands the row its property and the row passes the key, the property
// and its enabled state on to its controls; the controls themselves are not
// searched again. The title is a left-aligned MVLabel.
class MVBoundTableViewCell : public MVTableViewCell, public MVControlProtocol {
public:
    std::optional<QString> propertyName() const override { return propertyName_; }
    // Keeps the key and passes it to the controls.
    virtual void setPropertyName(const QString& name);
    // Passes the property to the controls in the order they were added.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;
    // The controls first, then the row.
    void setEnabled(bool enabled) override;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    QLabel* titleLabel() const { return titleLabel_; }

protected:
    explicit MVBoundTableViewCell(const QString& title, QWidget* parent);

    // Adds a control in the content view that takes the row's key and property.
    template <class Control>
    Control* addControl(Control* control) {
        controls_.push_back({control, control, [control](const QString& name) { control->setPropertyName(name); }});
        return control;
    }

private:
    struct Forwarded {
        QWidget* widget;
        MVControlProtocol* control;
        std::function<void(const QString&)> setName;
    };
    std::optional<QString> propertyName_;
    QLabel* titleLabel_ = nullptr;
    std::vector<Forwarded> controls_;
};
