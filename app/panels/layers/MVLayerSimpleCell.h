#pragma once

#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class MVLayerFxImageView;
class MVLayerLockImageView;

// What every row of the layers panel has: the title, the eye button, the
// effects icon, the lock icon and the indent by level. A row is laid out
// left to right as the indent (`leftMargin`), the row's own leading views,
// the title, then at the right the effects icon, the lock icon, the info
// button and the eye;
// `fxViewOriginX` moves the effects icon from the lock's slot (11) to the
// left of a shown lock.
//
// The three update operations are empty here; each row class implements its
// own and the panel calls the one that fits the row. Main thread only.
class MVLayerSimpleCell : public QWidget {
public:
    // Lock codes: none, transparency and position, position only, transparency only.
    enum LockType : std::int64_t { LockNone = 1, LockAll = 2, LockPosition = 3, LockTransparency = 4 };
    // Effect codes: no enabled effect, some effect enabled, the layer's effects switched off.
    enum EffectCode : int { EffectNone = 0, EffectEnabled = 1, EffectsOff = 2 };
    static constexpr int RowHeight = 47;

    explicit MVLayerSimpleCell(QWidget* parent = nullptr);

    QLineEdit* title() const { return title_; }
    QToolButton* visibleButton() const { return visibleButton_; }
    // Opens the layer's options page through the handler the panel sets.
    QToolButton* infoButton() const { return infoButton_; }
    void setInfoHandler(std::function<void(MVLayerSimpleCell&)> handler) { infoHandler_ = std::move(handler); }
    MVLayerFxImageView* fxView() const { return fxView_; }
    MVLayerLockImageView* lockView() const { return lockView_; }
    std::int64_t lockType() const { return lockType_; }
    // The layer's visibility as the eye shows it.
    bool isLayerVisible() const { return isVisible_; }
    int effect() const { return effect_; }
    int leftMargin() const { return leftMargin_; }
    int fxViewOriginX() const { return fxViewOriginX_; }

    virtual void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible,
                                       int effect, std::int64_t lock);
    virtual void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible,
                                       int effect, std::int64_t lock, int mask);
    virtual void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible,
                                       int effect, bool expanded);

    void updateLockImage();
    void setImageVisibleButton();
    // The eye: the visibility flips, its icon follows, then the delegate is told.
    void visibleButtonAction();

protected:
    // The views between the indent and the title, left to right.
    void setLeadingViews(std::initializer_list<QWidget*> views);
    // The shared steps of an update: visibility, lock (when given), effect
    // with the enabled icon's white, title, and the indent of 21 points per
    // level plus the row's base.
    void applyUpdate(const std::optional<QString>& title, std::int64_t level, int levelBase, bool visible,
                     int effect, std::optional<std::int64_t> lock, double enabledWhite);
    // Tints the effects icon; `placeByLock` moves it beside a shown lock.
    void updateEffectImage(double enabledWhite, bool placeByLock);
    virtual void reportVisibleTapped() = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    QLineEdit* title_ = nullptr;
    QToolButton* visibleButton_ = nullptr;
    QToolButton* infoButton_ = nullptr;
    std::function<void(MVLayerSimpleCell&)> infoHandler_;
    MVLayerFxImageView* fxView_ = nullptr;
    MVLayerLockImageView* lockView_ = nullptr;
    std::vector<QWidget*> leading_;
    std::int64_t lockType_ = LockNone;
    bool isVisible_ = true;
    int effect_ = EffectNone;
    int leftMargin_ = 0;
    int fxViewOriginX_ = 11;
};
