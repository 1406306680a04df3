#pragma once

#include "app/controls/MVBoundControl.h"

#include <QWidget>

// Shows a number property from 0 to its maximum as a vertical marker line, one
// point wide and striped white and clear, across the control's height, at
// (width - 1) x value / maximum. It writes nothing. With a maximum of 0 or
// less the line stands at the left edge.
class MVVerticalLineControl : public QWidget, public MVBoundControl {
public:
    explicit MVVerticalLineControl(QWidget* parent = nullptr);

    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    // The line; null until the control is bound.
    QWidget* lineView() const { return lineView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLinePosition();

    QWidget* lineView_ = nullptr;
};
