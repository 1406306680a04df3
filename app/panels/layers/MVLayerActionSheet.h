#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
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
    // Pops the sheet under `anchor` (at the pointer without one).
    void popupAt(const QWidget* anchor);

private:
    QAction* titleAction_ = nullptr;
};
