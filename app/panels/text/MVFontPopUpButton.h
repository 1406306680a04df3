#pragma once

#include "app/controls/MVArrayTableControllerDelegate.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVPopUpButton.h"
#include "app/panels/text/MVFontListHandler.h"

#include <QPointer>
#include <QUrl>

class MVArrayNavController;
class MVArrayTableController;

// Shows the text tool's family and typeface ("Family - Typeface", drawn in
// that face; "<Mixed>" when no family is bound) and opens the two-level font
// list as the main view's panel: families, then a family's typefaces pushed
// on the same stack, every name in its own face. Choosing a family writes it
// at once; choosing a typeface writes the family and the typeface. The list
// imports TrueType and OpenType files through a file dialog and deletes a
// family the user imported from its row's context menu. The title is the
// host's to update after a choice.
class MVFontPopUpButton : public MVPopUpButton, public MVArrayTableControllerDelegate {
public:
    explicit MVFontPopUpButton(QWidget* parent = nullptr);
    ~MVFontPopUpButton() override;

    // The object name of the typeface ("fontTypeface" beside the family's "fontFamily").
    std::optional<QString> property2Name() const override { return fontList_.property2Name(); }
    void setProperty2Name(const QString& name) { fontList_.setProperty2Name(name); }
    // The title at 16 points rather than 14.
    bool bigFontSize() const { return bigFontSize_; }
    void setBigFontSize(bool big) { bigFontSize_ = big; }
    // In the keyboard's bar the list is shorter.
    bool keyboardAccessory() const { return keyboardAccessory_; }
    void setKeyboardAccessory(bool accessory) { keyboardAccessory_ = accessory; }

    MVArrayNavController* popoverNavController() const { return popoverNavController_; }
    MVArrayTableController* fontController() const { return fontList_.fontController(); }
    QMenu* importMenu() const { return fontList_.importMenu(); }
    QFileDialog* fileDialog() const { return fontList_.fileDialog(); }

    void updateTitle() override;
    void buttonPressed() override;
    void updateNavigationBarTitle();

    using MVPopUpButton::didSelectItem;
    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) override;
    void didRequestDeleteItemId(const QString& uniqId) override;
    // Imports the file the user picked.
    void didPickDocumentAtURL(const QUrl& url) { fontList_.didPickDocumentAtURL(url); }
    void fontListChanged();

private:
    void presentList();

    MVFontListHandler fontList_;
    bool bigFontSize_ = false;
    bool keyboardAccessory_ = false;
    QPointer<MVArrayNavController> popoverNavController_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
