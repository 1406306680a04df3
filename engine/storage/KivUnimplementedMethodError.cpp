/*
 * Stores the reason as UTF-8 text, which reason() decodes again.
 */
#include "engine/storage/KivUnimplementedMethodError.h"

KivUnimplementedMethodError::KivUnimplementedMethodError(const QString& reason)
    : std::logic_error(reason.toStdString()) {}
