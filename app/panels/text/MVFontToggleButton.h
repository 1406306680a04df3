#pragma once

#include <QAbstractButton>
#include <QFont>

#include <functional>

// A 44-point square toggle of the font controls, drawn as a glyph: light grey
// when off, dark grey on a light grey rounded square when on. It acts on
// mouse-down (the owner's handler flips the state it wants); the state is the
// button's own, kept apart from QAbstractButton's checked flag so that a
// release never toggles it a second time.
class MVFontToggleButton : public QAbstractButton {
public:
    static constexpr int Side = 44;

    // `text` drawn in `font`.
    MVFontToggleButton(const QString& text, const QFont& font, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Mouse-down on an enabled button.
    void setPressHandler(std::function<void()> handler) { pressHandler_ = std::move(handler); }
    // The glyph's second run ("1" of the script buttons): its face and baseline offset.
    void setSecondRun(int from, const QFont& font, int baselineOffset);

    QSize sizeHint() const override { return {Side, Side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    bool selected_ = false;
    int secondRunFrom_ = -1;
    QFont secondFont_;
    int baselineOffset_ = 0;
    std::function<void()> pressHandler_;
};
