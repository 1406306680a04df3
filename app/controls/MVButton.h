#pragma once

#include <QColor>
#include <QToolButton>

// A button with the panels' title style, chosen by four flags set by its
// layout: `titleOutline` outlines the title (on the desktop, which has the
// tablet's regular width: a faint grey outline in the normal state only),
// `important` underlines it and makes it white, `gray` makes it light grey,
// and `done` makes it yellow. Disabled, the title is white 0.9 at half alpha.
// The title is drawn in "KohinoorDevanagari-Semibold" at 14 points.
class MVButton : public QToolButton {
public:
    // How the title is drawn in one state.
    struct TitleStyle {
        QColor color;
        bool underline = false;
        // No outline when the width is 0; a width is a percentage of the font size.
        QColor strokeColor;
        double strokeWidth = 0;
    };

    explicit MVButton(QWidget* parent = nullptr);

    bool titleOutline() const { return titleOutline_; }
    void setTitleOutline(bool on);
    bool important() const { return important_; }
    void setImportant(bool on);
    bool gray() const { return gray_; }
    void setGray(bool on);
    bool done() const { return done_; }
    void setDone(bool on);

    // Applies the title style.
    void customize();
    const TitleStyle& titleStyle(bool enabled) const { return enabled ? normal_ : disabled_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the button's background under the title; the tool button's own by default.
    virtual void paintBackground(QPainter& painter);

private:
    bool titleOutline_ = false;
    bool important_ = false;
    bool gray_ = false;
    bool done_ = false;
    TitleStyle normal_;
    TitleStyle disabled_;
};
