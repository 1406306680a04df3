#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Children of a given C++ class, found by dynamic_cast.
//
// The program's own widget classes carry no Q_OBJECT (the build runs no moc),
// so `findChild<MVSlider*>()` and `qobject_cast<MVSlider*>()` know such a class
// only through its nearest Qt base: they answer with any QWidget, QDialog or
// button of that base, whatever its real class. A test that looked for the
// version browser that way was once handed the "Saving" alert, which was
// deleted a moment later. These look at the object's real class.

template <class T>
QList<T*> childrenOfKind(const QObject* parent, const QString& name = QString(),
                         Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    QList<T*> found;
    if (!parent) return found;
    for (QObject* child : parent->findChildren<QObject*>(name, options))
        if (auto* kind = dynamic_cast<T*>(child)) found.append(kind);
    return found;
}

template <class T>
QList<T*> childrenOfKind(const QObject* parent, Qt::FindChildOptions options) {
    return childrenOfKind<T>(parent, QString(), options);
}

// As findChild: the parent's direct children first, then each child's own.
template <class T>
T* childOfKind(const QObject* parent, const QString& name = QString(),
               Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    if (!parent) return nullptr;
    for (QObject* child : parent->children())
        if (auto* kind = dynamic_cast<T*>(child); kind && (name.isNull() || child->objectName() == name)) return kind;
    if (!(options & Qt::FindChildrenRecursively)) return nullptr;
    for (QObject* child : parent->children())
        if (T* kind = childOfKind<T>(child, name, options)) return kind;
    return nullptr;
}
