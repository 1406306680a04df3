/*
 * Joins a table row to the font list handler, which supplies the current choice, fills the list
 * and writes the pick. Clicking the row pushes the list, and the list reports back to the row as
 * its delegate. A pick, a finished deletion or a change of the installed fonts each ends in a
 * fresh detail label, and the last two refresh the navigation title as well.
 */
#include "app/panels/text/MVFontTableViewCell.h"

#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVNavigationController.h"
#include "engine/text/KivFontManager.h"
#include "platform/NotificationCenter.h"

#include <QLabel>

#include <algorithm>

MVFontTableViewCell::MVFontTableViewCell(const QString& title, QWidget* parent)
    : MVBasicPresetCell(title, parent),
      fontList_(this) {
    setObjectName(QStringLiteral("fontTableViewCell"));
    NotificationCenter::defaultCenter()->addObserver(this, KivFontManager::FontListDidChangeNotification, nullptr,
                                                     [this](const Notification&) { fontListChanged(); });
}

// The observer captured this row, so a notification after its destruction would call into freed
// memory without the removal.
MVFontTableViewCell::~MVFontTableViewCell() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVFontTableViewCell::configureFromProperty(const KivObjectBinding& binding) {
    MVBasicPresetCell::configureFromProperty(binding);
    updateDetailLabel();
}

void MVFontTableViewCell::updateDetailLabel() {
    const auto [text, font] = fontList_.currentChoice(14);
    updateDetailLabelWithString(text, font ? &*font : nullptr);
}

void MVFontTableViewCell::updateNavigationBarTitle() { fontList_.updateNavigationBarTitle(navigation_); }

void MVFontTableViewCell::selectionAction(MVNavigationController* navigationController) {
    if (!enabled() || !navigationController) return;
    auto* list = new MVArrayTableController;
    list->setDelegate(this);
    fontList_.configureList(list);
    navigation_ = navigationController;
    navigationController->pushViewController(list, true);
}

void MVFontTableViewCell::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    fontList_.didSelectItem(item, parentItems);
    updateDetailLabel();
}

void MVFontTableViewCell::didRequestDeleteItemId(const QString& uniqId) {
    // The callback may run after the row is gone. The token dies with the row, so the lock then
    // fails before any member is touched.
    const std::weak_ptr<int> alive = alive_;
    fontList_.didRequestDeleteItemId(uniqId, [this, alive] {
        if (!alive.lock()) return;
        updateDetailLabel();
        updateNavigationBarTitle();
    });
}

void MVFontTableViewCell::fontListChanged() {
    fontList_.reloadList();
    updateDetailLabel();
    updateNavigationBarTitle();
}

void MVFontTableViewCell::layoutContent(const QSize& size) {
    MVBasicPresetCell::layoutContent(size);
    const int titleWidth = titleLabel()->sizeHint().width();
    const int left = 16 + titleWidth + 12;  // past the title at the separator's inset
    // With a title 60 wide in a row of 320, the value starts at 88 and is 224 wide. A title that
    // leaves no room gives width 0, not a negative one.
    detailLabel()->setGeometry(left, 0, std::max(0, size.width() - left - 8), size.height());
}
