#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// Says on the window what a slow start is preparing: one line along the
// window's top, shown at a step of the start once the start has taken
// longer than `delay` seconds. The start does not return to the event loop
// between its steps, so the line is painted at once. finish() takes it away.
class MVStartNotice {
public:
    using Clock = std::function<double()>;
    static constexpr double delay = 1.0;

    // `clock` in seconds; the media clock when none is given.
    explicit MVStartNotice(QWidget* window, Clock clock = {});
    ~MVStartNotice();
    MVStartNotice(const MVStartNotice&) = delete;
    MVStartNotice& operator=(const MVStartNotice&) = delete;

    // The step now under way ("Preparing the brushes and tools...").
    void preparing(const QString& what);
    void finish();

    bool isShown() const;
    QString text() const;

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    Clock clock_;
    double started_ = 0;
};
