#pragma once

#include <QString>

#include <stdexcept>

// Raised when a layer-tree node is asked for something its kind does not have
// (enabling a node that is not a layer, the merge node of a kind without one):
// a fault of the caller, never an outside condition. name() is the exception's
// name, what() its reason (the node's description).
class KivMergerError : public std::logic_error {
public:
    KivMergerError(QString name, const QString& reason)
        : std::logic_error(reason.toStdString()), name_(std::move(name)) {}

    const QString& name() const { return name_; }
    QString reason() const { return QString::fromUtf8(what()); }

private:
    QString name_;
};
