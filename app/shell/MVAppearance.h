#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

// The program's one dark palette for bars and standard controls: dark grey
// bars with light grey text and tints and an orange switch. It is set once at
// launch as style-sheet rules scoped to the program's own containers (a widget
// is a container of a class when `setContainerClass` marked it), so widgets
// outside them keep the system's look. The same rules can be set unscoped and
// taken back. Fonts the platform lacks fall back to DejaVu Sans.
class MVAppearance {
public:
    // The container classes, outermost scope first, in the order applied at launch.
    static const QStringList& containerClasses();
    // The dynamic property naming a widget's container class.
    static const char* const ContainerProperty;  // "morvessanContainer"
    static void setContainerClass(QWidget* widget, const QString& className);

    // The scoped palette for every container class; the application delegate calls it once.
    static void applyAppearanceToMorvessanViewControllers();
    // The palette inside a chain of container classes (outermost first).
    static void applyAppearanceToMorvessanViewController(const QStringList& chain);
    // The palette on every widget of the program, not scoped.
    static void apply();
    // Takes the unscoped palette back to the system's look.
    static void reset();
    // Title attributes of bar buttons ("font" a QFont, "color" a QColor) for
    // the normal, highlighted and disabled states inside the chain; none
    // clears what an earlier call set for the chain.
    static void barButtonItemAppearanceWhenContainerIn(const QStringList& chain, const QVariantMap& attributes);

    // The palette's rules, prefixed by the chain's selector (none: unscoped).
    static QString styleSheetForChain(const QStringList& chain);
    // The colour roles of the main view: dark window, light text, orange highlight.
    static QPalette palette();

    static QColor darkerGrayColor();  // white 0.25
    static QColor darkGrayColor();    // white 0.35
    static QColor lightGrayColor();   // white 0.8
    static QColor orangeColor();      // red 1, green 0.5, blue 0
    static QColor shadowGrayColor();  // white 0.7
};
