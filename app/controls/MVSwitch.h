#pragma once

#include "app/controls/MVBoundControl.h"

#include <QAbstractButton>

#include <functional>

// An on/off switch for a property: 0 is off, anything else on. Turning it
// writes 1 or 0 through the property's set (no control-gesture mark), has the
// active document's canvas redraw its content, and posts "MVSwitchDidChange".
// It binds again every time it is configured.
//
// The canvas is reached through the updater the main view installs
// (setCanvasContentUpdater); without one nothing is redrawn.
class MVSwitch : public QAbstractButton, public MVBoundControl {
public:
    static const QString DidChangeNotification;  // "MVSwitchDidChange"

    explicit MVSwitch(QWidget* parent = nullptr);

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    // Redraws the active document's canvas content.
    static void setCanvasContentUpdater(std::function<void()> updater);

    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void valueChanged();

};
