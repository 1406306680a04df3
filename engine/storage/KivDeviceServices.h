#pragma once

#include <memory>

// What the pixel storage asks of the application shell about the device. The
// shell installs its own answers with setShared(); until then, and on every
// machine the program runs on, both questions are answered NO: there is no
// notched phone screen and no 32-bit device.
class KivDeviceServices {
public:
    virtual ~KivDeviceServices() = default;

    // A phone whose key window has a top safe-area inset. The storage manager asks
    // once, at creation, to choose its memory-budget fraction.
    virtual bool isIphoneX() const { return false; }
    // A 32-bit device. Whole-buffer reads would then go through a shared pixel buffer.
    virtual bool is32bitDevice() const { return false; }

    static const KivDeviceServices& shared();
    // Replaces the answers; null restores the defaults.
    static void setShared(std::shared_ptr<const KivDeviceServices> services);
};
