#pragma once

#include "app/controls/MVTableViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class KivEffect;
class KivImage3;
class KivMerger;
class KivObserver;
class MVLayerActionSheet;
class MVLayerEffectController;
class MVNumerFieldTableViewCell;
class MVSwitch;
class MVSwitchTableViewCell;
class Notification;
class QToolButton;

// The layer effects page of one layer: its fill opacity and a row with a
// switch for each of the nine effects; a click on an effect's row pushes that
// effect's page. The page holds the document's effects edit open from the
// moment it is made: every change shows on the canvas at once and none is an
// undo step of its own. "Close" keeps the changes as one undo step; "Cancel"
// asks, and "Lose Changes" throws them away.
//
// Whenever the page goes away otherwise (the panel hidden by a click outside,
// its stack popped, another document made active, the page deleted) the
// changes are kept as "Close" keeps them, so the document never stays with
// its undo recording off.
class MVLayerEffectsController : public MVTableViewController {
public:
    static const QString LostChangesTitle;  // "Changes in Layer Effects Will Be Lost"

    explicit MVLayerEffectsController(std::shared_ptr<KivMerger> merger, QWidget* parent = nullptr);
    ~MVLayerEffectsController() override;

    // The effect keys in the page's order, and the segue that opens each one's page.
    static const QStringList& effectKeys();
    static QString segueIdentifierForEffectKey(const QString& key);

    const std::shared_ptr<KivMerger>& merger() const { return merger_; }
    MVNumerFieldTableViewCell* fillCell() const { return fillCell_; }
    // The row and the switch of the effect of the key.
    MVSwitchTableViewCell* effectCell(const QString& key) const;
    MVSwitch* effectSwitch(const QString& key) const;
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* cancelButton() const { return cancelButton_; }
    // The "Lose Changes" sheet while it is open.
    MVLayerActionSheet* presentedSheet() const { return presentedSheet_; }
    bool isEditing() const { return editing_; }

    void configure();
    // "Close": one undo step for the whole edit, then the page goes.
    void done();
    // Asks whether to lose the changes.
    void cancel();
    // Whoever presented the page takes it away.
    void dismiss();
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    // Gives the page opened by the segue its effect; other identifiers pass nothing.
    void prepareForSegue(const QString& identifier, MVLayerEffectController& destination) const;
    // Pushes the page of the segue's effect on the page's stack.
    MVLayerEffectController* performSegue(const QString& identifier);
    void didSelectRowAtIndexPath(int section, int row) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<KivImage3> image() const;
    std::shared_ptr<KivEffect> effectForKey(const QString& key) const;
    // Ends the edit the page opened, keeping or losing the changes; nothing once ended.
    void finishEditing(bool keep);
    void documentWillResignActive(const Notification& notification);

    std::shared_ptr<KivMerger> merger_;
    std::weak_ptr<KivImage3> image_;
    bool editing_ = false;
    MVNumerFieldTableViewCell* fillCell_ = nullptr;
    std::map<QString, MVSwitchTableViewCell*> effectCells_;
    QToolButton* closeButton_ = nullptr;
    QToolButton* cancelButton_ = nullptr;
    QPointer<MVLayerActionSheet> presentedSheet_;
    // The widget whose hiding means the page went away: its stack, or itself.
    QPointer<QWidget> watched_;
    std::function<void()> dismissHandler_;
    std::shared_ptr<KivObserver> resignObserver_;
};
