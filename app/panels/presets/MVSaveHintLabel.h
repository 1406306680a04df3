#pragma once

#include <QLabel>

#include <memory>

class MainTimer;

// The "Drag down to save" hint of the editor previews: light grey on dark
// grey, hidden until shown; shown, it hides itself after the time given (on
// MainTimer). Its owner places it.
class MVSaveHintLabel : public QLabel {
public:
    explicit MVSaveHintLabel(QWidget* parent);
    ~MVSaveHintLabel() override;

    // Shows it on top of its siblings until `seconds` have passed, counted afresh.
    void showFor(double seconds);
    // Hides it now and forgets the pending hide.
    void dismiss();

private:
    std::shared_ptr<MainTimer> hideTimer_;
};
