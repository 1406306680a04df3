#pragma once

#include "app/controls/MVBoundControl.h"
#include "app/controls/MVSegmentedButtonBar.h"

#include <memory>
#include <vector>

class KivPresetGroup;
class KivPresetItem;

// Shows an option-list property with a few options as segments: one per item
// of the current group of the property's option list (separator rows left
// out), at most as many as the property's maximum, the item whose number is the value selected. Picking a
// segment writes that item's number inside the control-gesture mark. Binding
// again to the same property does nothing. A property without an option list
// shows no segments and writes nothing.
class MVSegmentedControl : public MVSegmentedButtonBar, public MVBoundControl {
public:
    explicit MVSegmentedControl(QWidget* parent = nullptr);

    void setPropertyName(const QString& name);
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    // Selects the segment of the item whose number is the property's value.
    void updateSelectedIndex();

protected:
    void valueChanged() override;

private:
    void customize() { customized_ = true; }
    void updateSegments();
    // The current group of the property's option list; null without one.
    std::shared_ptr<KivPresetGroup> optionGroup() const;

    bool customized_ = false;
    // The item each segment shows, in segment order.
    std::vector<std::shared_ptr<KivPresetItem>> segmentItems_;
};
