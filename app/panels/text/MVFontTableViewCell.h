#pragma once

#include "app/controls/MVArrayTableControllerDelegate.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/text/MVFontListHandler.h"

#include <QPointer>

class MVArrayTableController;
class MVNavigationController;

// A table row showing the text tool's family and typeface as its value, in
// that face ("<Mixed>" without a family). Clicked while enabled, it pushes
// the font list onto its table's navigation stack: families, then a family's
// typefaces, with import and delete as in the font pop-up. A choice is written
// and shown at once.
class MVFontTableViewCell : public MVBasicPresetCell, public MVArrayTableControllerDelegate {
public:
    explicit MVFontTableViewCell(const QString& title, QWidget* parent = nullptr);
    ~MVFontTableViewCell() override;

    std::optional<QString> property2Name() const override { return fontList_.property2Name(); }
    void setProperty2Name(const QString& name) { fontList_.setProperty2Name(name); }
    MVArrayTableController* fontController() const { return fontList_.fontController(); }

    using MVBasicPresetCell::configureFromProperty;
    void configureFromProperty(const KivObjectBinding& binding) override;
    // The base shows the slot's plain string; this row shows the font's choice.
    void updateDetailLabel();
    void updateNavigationBarTitle();
    void selectionAction(MVNavigationController* navigationController) override;

    using MVBasicPresetCell::didSelectItem;
    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) override;
    void didRequestDeleteItemId(const QString& uniqId) override;
    void fontListChanged();

protected:
    // A font's name is long and drawn large: the value takes what the title leaves.
    void layoutContent(const QSize& size) override;

private:
    MVFontListHandler fontList_;
    QPointer<MVNavigationController> navigation_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
