#pragma once

#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "engine/properties/MVControlProtocol.h"

#include <QColor>
#include <QMargins>
#include <QPointer>

class KivProperties;
class KivPresetItem;
class MVGenericPresetStandaloneController;
class MVNavigationController;
class QLabel;

// A table row showing the preset object in a named slot of a property set (a
// colour, a pattern, a gradient, a stamp image) with its thumbnail and name.
// Clicking it pushes the browser of the library that supplies such objects;
// choosing an item there writes a copy of it into the slot, so that editing
// the slot's object never changes the library, and pops the browser. The row
// redraws when some preset item's object is replaced.
class MVGenericPresetCell : public MVTableViewCell, public MVControlProtocol, public MVGenericPresetViewerDelegate {
public:
    explicit MVGenericPresetCell(QWidget* parent = nullptr);
    ~MVGenericPresetCell() override;

    double cellHeight() const override { return 60; }
    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    const QString& objectName() const { return objectName_; }
    void setContentInsetForPushedController(const QMargins& inset) { contentInset_ = inset; }
    void setCollectionCellBackgroundColor(const QColor& color) { collectionCellBackgroundColor_ = color; }
    QLabel* imageView() const { return imageView_; }
    // The browser pushed last, while it is there.
    MVGenericPresetStandaloneController* browser() const { return browser_; }

    void configureFromProperty(const KivObjectBinding& binding) override;
    void unconfigure() override;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    void updateDetails();
    // Draws the item, or "Pick item" without one.
    virtual void updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item);

    void selectionAction(MVNavigationController* navigationController) override;
    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override;

protected:
    void layoutContent(const QSize& size) override;

private:
    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperties> properties_;
    QString objectName_;
    QMargins contentInset_;
    QColor collectionCellBackgroundColor_;
    QLabel* imageView_ = nullptr;
    QPointer<MVNavigationController> navController_;
    QPointer<MVGenericPresetStandaloneController> browser_;
};
