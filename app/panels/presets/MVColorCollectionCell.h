#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class KivPresetContainer;
class KivPresetItem;
class Notification;
class QGraphicsOpacityEffect;

// One swatch of the colours strip: a square of the item's colour, half
// transparent while pressed, with a one-pixel yellow frame while its item is
// the one its group has selected for the active tool. It follows the
// selection reports of its container's current group by itself; a click that
// ends on it calls the tap handler.
class MVColorCollectionCell : public QWidget {
public:
    static constexpr int Side = 36;

    explicit MVColorCollectionCell(QWidget* parent = nullptr);
    ~MVColorCollectionCell() override;

    const std::shared_ptr<KivPresetItem>& presetItem() const { return presetItem_; }
    void setPresetItem(const std::shared_ptr<KivPresetItem>& item);
    const std::shared_ptr<KivPresetContainer>& presetContainer() const { return presetContainer_; }
    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) { presetContainer_ = container; }
    // The item's run-time identity.
    qint32 tag() const { return tag_; }
    void setTag(qint32 tag) { tag_ = tag; }
    QWidget* colorView() const { return colorView_; }
    // The colour the swatch shows.
    QColor swatchColor() const { return swatchColor_; }
    QWidget* selectionView() const { return selectionView_; }
    bool itemSelected() const { return itemSelected_; }
    void setItemSelected(bool selected);
    void setTapHandler(std::function<void()> handler) { tapHandler_ = std::move(handler); }

    void highlightView();
    void dehighlightView();
    // The swatch's opacity: 0.5 while pressed, else 1.
    double swatchOpacity() const;
    // A selection report of a group: the frame follows when it is the current group of the container.
    void presetGroupSelection(const Notification& notification);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<KivPresetItem> presetItem_;
    std::shared_ptr<KivPresetContainer> presetContainer_;
    qint32 tag_ = 0;
    QColor swatchColor_;
    QWidget* colorView_ = nullptr;
    QWidget* selectionView_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    bool itemSelected_ = false;
    std::function<void()> tapHandler_;
};
