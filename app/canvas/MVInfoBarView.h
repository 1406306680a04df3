#pragma once

#include <QWidget>

class QLabel;

// The transient info bar: a rounded grey label near the top of the view that
// shows one line of information over the canvas (zoom and angle, a guideline's
// position, the name of the step being undone). It takes no mouse or pen input.
class MVInfoBarView : public QWidget {
public:
    explicit MVInfoBarView(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLabel();

    QLabel* label_ = nullptr;
};
