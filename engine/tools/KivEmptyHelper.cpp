/*
 * Hands a null QString to the image helper it builds on.
 */
#include "engine/tools/KivEmptyHelper.h"

KivEmptyHelper::KivEmptyHelper() : KivImageHelper(QString()) {}
