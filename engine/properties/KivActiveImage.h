#pragma once

#include <functional>
#include <memory>

class KivPropertiesImage;

// The document of the active window, as the document controller reports it.
// The controller installs the source; without one there is no active document.
class KivActiveImage {
public:
    using Source = std::function<std::shared_ptr<KivPropertiesImage>()>;

    static std::shared_ptr<KivPropertiesImage> activeImage();
    static void setSource(Source source);
    // Removes the source; for tests.
    static void reset() { setSource(nullptr); }

private:
    static Source& source();
};
