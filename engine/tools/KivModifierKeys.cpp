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
    return flagsFromQtModifiers(QGuiApplication::queryKeyboardModifiers());
}

void KivModifierKeys::setSource(Source source) {
    KivModifierKeys::source() = std::move(source);
}

KivModifierKeys::Source& KivModifierKeys::source() {
    static Source s;
    return s;
}
