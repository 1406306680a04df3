#pragma once

#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/MVColorsEditorRootControllerDelegate.h"

#include <QPointer>
#include <QString>

#include <memory>

class KivColorPresetItem;
class KivProperties;
class MVColorEditorRootController;
class QLabel;

// A row showing a colour object of a property set (a fill's or a stop's
// colour) as a 42 x 42 swatch at its right; selecting it opens a colour
// editor screen of its own on that very colour (not a copy), and whatever
// colour the screen ends with becomes the set's object.
class MVColorPresetCell : public MVTableViewCell, public MVColorsEditorRootControllerDelegate {
public:
    static constexpr int SwatchSide = 42;

    explicit MVColorPresetCell(const QString& title, QWidget* parent = nullptr);
    ~MVColorPresetCell() override;

    double cellHeight() const override { return 50; }
    // The set and the name of the colour object the row shows.
    void setObject(const std::shared_ptr<KivProperties>& properties, const QString& objectName);
    std::shared_ptr<KivColorPresetItem> colorItem() const;
    void updateDetails();
    void updateDetailsFromItem(const std::shared_ptr<KivColorPresetItem>& color);
    void setEnabled(bool enabled) override;
    void selectionAction(MVNavigationController* navigationController) override;
    // Whether a click from a table with a page stack pushes the editor screen
    // on that stack (the panel holding the table stays open) instead of
    // opening it as a panel of its own.
    void setOpensOnStack(bool onStack) { opensOnStack_ = onStack; }
    // Opens the editor screen on the stack, or as the main view's panel under the swatch.
    void showColorEditor(MVNavigationController* stack = nullptr);
    QLabel* swatch() const { return swatch_; }
    // The screen opened last, while it exists.
    MVColorEditorRootController* editorRoot() const { return root_; }

    void colorEditorChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void colorEditorDidClose() override;
    void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) override;

protected:
    void layoutContent(const QSize& size) override;

private:
    std::shared_ptr<KivProperties> properties_;
    QString objectName_;
    QLabel* swatch_ = nullptr;
    QPointer<MVColorEditorRootController> root_;
    bool opensOnStack_ = false;
};
