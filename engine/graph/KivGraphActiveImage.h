#pragma once

#include <functional>
#include <memory>

class KivGraphImage;

// The graph side of the active document, as the document controller reports it.
// The controller installs the source; without one there is no active document
// and the processing manager finds nothing to process.
class KivGraphActiveImage {
public:
    using Source = std::function<std::shared_ptr<KivGraphImage>()>;

    static std::shared_ptr<KivGraphImage> activeImage();
    static void setSource(Source source);
    // Removes the source; for tests.
    static void reset() { setSource(nullptr); }

private:
    static Source& source();
};
