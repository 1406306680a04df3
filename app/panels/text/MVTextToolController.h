#pragma once

#include <QFont>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The text tool's panel. What the font choosers list comes from here: one
// item per family ("uniqId" and "title" the family, "font" its default face at
// 20 points, "deletable" for a family the user imported, "subitems" its
// typefaces when it has two or more), each typeface item with "uniqId" its
// PostScript name, "title" the typeface, "font" that face and "popOnSelect".
// A face that cannot draw the title gives no "font": the list's own face draws it.
class MVTextToolController {
public:
    // The user's families, then the desktop's, each sorted without regard to case; a new list each call.
    static QVariantList arrayTableItems();
    // Whether any top-level item can be deleted.
    static bool isArrayTableEditable(const QVariantList& items);
    // Marks the typeface the family item's list should show as current: the
    // pair's face when installed, else the family's default face. Only for an
    // item with subitems and a family name.
    static void updateSelectedItem(QVariantMap& item, const QString& familyName, const QString& typefaceName);
    // The face of that PostScript name at `points`, for drawing `text` in it;
    // none when the face lacks a character of the text or draws one as
    // nothing (a symbol font would show its own name as blanks).
    static std::optional<QFont> fontDrawing(const QString& text, const QString& postscriptName, double points);
};
