#pragma once

#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class KivColorsPresetContainer;
class KivPresetItem;
class MVColorCollectionCell;
class Notification;

// The swatches of the colours library's current group, in rows as wide as the
// view allows, reloaded whenever the group changes or the library switches
// groups. A click on a swatch gives its colour to the tools that use a colour
// (through the colours library, which refuses while a tool gesture runs); an
// owner that wants the swatch for itself installs a tap handler instead.
class MVColorsCollectionController : public QScrollArea {
public:
    explicit MVColorsCollectionController(QWidget* parent = nullptr);
    ~MVColorsCollectionController() override;

    int numberOfSections() const { return 1; }
    int numberOfItemsInSection(int section) const;
    // Builds every swatch again from the current group.
    void reloadData();
    // The swatch shown for the row, or null.
    MVColorCollectionCell* cellForItem(int row) const;
    const std::vector<MVColorCollectionCell*>& cells() const { return cells_; }
    void didSelectItem(int row);
    void colorGroupChanged(const Notification& notification);
    // Replaces the library's own handling of a click.
    void setTapHandler(std::function<void(const std::shared_ptr<KivPresetItem>&)> handler) {
        tapHandler_ = std::move(handler);
    }
    static std::shared_ptr<KivColorsPresetContainer> colorsContainer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();

    QWidget* content_ = nullptr;
    std::vector<MVColorCollectionCell*> cells_;
    std::function<void(const std::shared_ptr<KivPresetItem>&)> tapHandler_;
    bool reloading_ = false;
};
