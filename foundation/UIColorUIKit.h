#pragma once

#include "platform/Color.h"

// Fixed system-style accent colours: each component an 8-bit value divided by
// 255 in single precision; alpha 1.
Color iOSRed();
Color iOSOrange();
Color iOSYellow();
Color iOSGreen();
Color iOSTealBlue();
Color iOSBlue();
Color iOSPurple();
Color iOSPink();
// The bar colour of edit mode, also used by the undo and top buttons.
Color navigationBarEditModeBlue();
