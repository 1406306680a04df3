#pragma once

#include <QPointer>
#include <QString>

class MVActionAuxButton;
class MVNumericField;
class MVSegmentedControl;
class MVSlider;
class MVSwitch;
class MVToolbarPresetButton;
class QHBoxLayout;
class QToolButton;
class QWidget;

// Lays out a row of an option panel whose controls the panel's binding finds
// by name: each control is named after the tool parameter (or action) it
// shows, and a title goes before the controls that need one. The strip lays
// out the view it is given; it does not own it.
class MVToolOptionsStrip {
public:
    // A strip laying out `view`, which gets a horizontal layout of its own.
    explicit MVToolOptionsStrip(QWidget* view);

    QWidget* view() const { return view_; }

    // Segments for an option-list parameter, one per option.
    MVSegmentedControl* addSegments(const QString& key);
    MVSwitch* addSwitch(const QString& key, const QString& title);
    MVSlider* addSlider(const QString& key, const QString& title, int width = 140);
    MVNumericField* addNumber(const QString& key, const QString& title);
    // A button sending the tool's action of that name.
    MVActionAuxButton* addAction(const QString& action, const QString& title);
    // A preset button (made with the strip's view as parent) showing the tool's
    // object slot of that name and opening its editor.
    void addPresetButton(MVToolbarPresetButton* button, const QString& key);
    // A button named "<key>LibraryButton" opening the library that supplies the
    // tool's object slot of that name; a click on an item there gives a copy to the tool.
    QToolButton* addLibraryButton(const QString& key);
    // Pushes what follows to the right end.
    void addStretch();

private:
    void addTitle(const QString& title);
    // A control of class C named and bound after the key, behind its title.
    template <class C>
    C* addBound(const QString& key, const QString& title);

    QPointer<QWidget> view_;
    QHBoxLayout* layout_ = nullptr;
};
