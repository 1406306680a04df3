#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Permission checks before reaching the user's pictures. Kinds 0, 1 and 3 are
// granted at once; kind 2 is the photo library, which this desktop does not
// guard: pictures come from files the user chooses, so it is granted at once too.
class MVPermission {
public:
    enum Kind : std::int32_t { PhotoLibrary = 2 };

    static void checkPermission(std::int32_t kind, const std::function<void(bool granted)>& completion);
    // An information alert: the description is a format whose one argument is the program's name.
    static void showAlertViewWithTitle(const QString& title, const QString& withDescription);
};
