#pragma once

#include <QString>

#include <stdexcept>

// Raised when an abstract operation is called on a class that does not provide it
// (a wiring fault of the class, never an outside condition). name() is
// "Unimplemented method"; what() is the reason, such as "processCPU: in KivFoo".
class KivUnimplementedMethodError : public std::logic_error {
public:
    explicit KivUnimplementedMethodError(const QString& reason);

    static const char* name() { return "Unimplemented method"; }
    QString reason() const { return QString::fromUtf8(what()); }
};
