/*
 * Passes the crosshair's image name to the image helper base.
 */
#include "engine/tools/KivCrossHelper.h"

KivCrossHelper::KivCrossHelper() : KivImageHelper(QStringLiteral("HelperCross")) {}
