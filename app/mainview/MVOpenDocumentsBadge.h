#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>

class MVNumberBadgeView;
class Notification;
class QAction;
class QMenuBar;

// The count of open documents on the menu bar's open-documents item: a badge
// on the item's top-right corner that follows the item as the bar lays itself
// out, counts again whenever a document opens, becomes active or closes, and
// hides itself below two.
class MVOpenDocumentsBadge : public QObject {
public:
    using Counter = std::function<std::size_t()>;

    MVOpenDocumentsBadge(QMenuBar* bar, QAction* documentsItem, Counter counter);
    ~MVOpenDocumentsBadge() override;

    MVNumberBadgeView* view() const;
    // Counts the open documents and puts the badge on the item.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void countLater(const Notification& notification);

    QPointer<QMenuBar> bar_;
    QPointer<QAction> item_;
    QPointer<MVNumberBadgeView> badge_;
    Counter counter_;
    bool countQueued_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
