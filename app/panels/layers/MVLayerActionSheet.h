#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QPoint;
class QRect;
class QSize;
class QWidget;

// A sheet of the layers panel: a pop-up menu at the button that opened it,
// with an optional title as its heading, the entries the document allows and
// a closing "Cancel" (or "OK") last. It deletes itself once closed.
class MVLayerActionSheet : public QMenu {
public:
    explicit MVLayerActionSheet(const QString& title, QWidget* presenter);

    void addEntry(const QString& text, std::function<void()> tap);
    // The entry that only closes the sheet.
    void addCancel(const QString& text = QStringLiteral("Cancel"));
    // The entries' texts in order, the closing one included, the heading not.
    QStringList entryTitles() const;
    // Pops the sheet under `anchor`, or above it when there is no room below,
    // inside the anchor's window and screen (at the pointer without an anchor).
    void popupAt(const QWidget* anchor);
    // Where a sheet of that size opens for the anchor's rectangle, inside `bounds`.
    static QPoint placeFor(const QRect& anchor, const QSize& sheet, const QRect& bounds);

private:
    QAction* titleAction_ = nullptr;
};
