#include "engine/tools/KivModifierKeys.h"

#include <QGuiApplication>

std::int64_t KivModifierKeys::flagsFromQtModifiers(Qt::KeyboardModifiers modifiers) {
    std::int64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= Shift;
    if (modifiers & Qt::MetaModifier) flags |= Control;
    if (modifiers & Qt::AltModifier) flags |= Option;
    if (modifiers & Qt::ControlModifier) flags |= Command;
    return flags;
}

std::int64_t KivModifierKeys::currentFlags() {
    const Source& s = source();
    if (s) return s();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    // The keys as the input handled so far left them: a click made with Alt
    // held counts as an Alt+click even when Alt is up by the time the program
    // reads the click. Or as they are now, for input that does not report the
    // keys (the X server's synthesised pointer events, for one).
    return flagsFromQtModifiers(QGuiApplication::keyboardModifiers() | QGuiApplication::queryKeyboardModifiers());
}

void KivModifierKeys::setSource(Source source) {
    KivModifierKeys::source() = std::move(source);
}

KivModifierKeys::Source& KivModifierKeys::source() {
    static Source s;
    return s;
}
