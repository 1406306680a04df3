#pragma once

#include "app/panels/text/MVFontSizeListTableViewControllerDelegate.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QAbstractButton>
#include <QPointer>

class MVFontSizeListTableViewController;

// A small "A A" button bound to the text tool's font size. Pressing it opens
// the size list as the main view's panel, with the current size marked, and
// closes any other panel first; pressing it while its list is shown closes
// the list. Choosing a size writes it through the property's set and closes
// the list.
class MVFontSizePopUpButton : public QAbstractButton, public MVControlProtocol, public MVFontSizeListTableViewControllerDelegate {
public:
    explicit MVFontSizePopUpButton(QWidget* parent = nullptr);
    ~MVFontSizePopUpButton() override;

    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    using MVControlProtocol::configureFromProperty;
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override { property_ = property; }
    void unconfigure() override { property_.reset(); }
    const std::shared_ptr<KivProperty>& property() const { return property_; }
    MVFontSizeListTableViewController* popoverController() const { return popoverController_; }
    // Closes the list when it is shown.
    void closeList();

    void buttonPressed();
    void didSelectSize(const QString& size) override;

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void presentList();

    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperty> property_;
    QPointer<MVFontSizeListTableViewController> popoverController_;
};
