#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class MVToolIpadButton;
class MVToolIpadButtonDelegate;
class QVBoxLayout;

// Lays out the tool column's buttons, top to bottom: with the grouping
// setting on, one per tool pack showing the pack's current tool; off, one per
// tool with an icon, pack by pack. The column's buttons are made here only,
// and made again at every reload, which reads the setting afresh.
class MVToolsCollectionController {
public:
    MVToolsCollectionController();
    ~MVToolsCollectionController();
    MVToolsCollectionController(const MVToolsCollectionController&) = delete;
    MVToolsCollectionController& operator=(const MVToolsCollectionController&) = delete;

    // The widget holding the buttons; it goes with the controller unless someone reparents it.
    QWidget* view() const { return view_; }
    // Handed to every button as its delegate.
    void setCollectionDelegate(std::weak_ptr<MVToolIpadButtonDelegate> delegate);

    // Reads the grouping setting and makes the buttons anew.
    void reloadData();
    bool groupTools() const { return groupTools_; }
    // With grouping the number of packs, else the number of tools with an icon.
    int toolsCount();

    const std::vector<MVToolIpadButton*>& buttons() const { return buttons_; }
    // The button showing the tool named so, or null.
    MVToolIpadButton* buttonForToolNamed(const QString& name) const;

private:
    QPointer<QWidget> view_;
    QVBoxLayout* layout_;
    std::weak_ptr<MVToolIpadButtonDelegate> delegate_;
    bool groupTools_ = true;
    std::vector<MVToolIpadButton*> buttons_;
};
