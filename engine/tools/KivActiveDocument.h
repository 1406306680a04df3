#pragma once

#include <functional>
#include <memory>

class KivGraphImage;
class KivPropertiesImage;
class KivToolDocument;

// The active document as the whole engine sees it, installed in one call. Each
// lower area reaches the active document through a slot of its own (the
// resolution of exported metadata, the graph, the property sets, the tools),
// because it cannot see the document; setSource fills every one of them from
// this one source, so they always name the same document.
//
// The document controller implements the interface and installs the source;
// without one there is no active document anywhere.
class KivActiveDocument {
public:
    using Source = std::function<std::shared_ptr<KivActiveDocument>()>;

    virtual ~KivActiveDocument() = default;

    // The document's faces for the areas below; null where it has none.
    virtual std::shared_ptr<KivPropertiesImage> propertiesImage() const = 0;
    virtual std::shared_ptr<KivGraphImage> graphImage() const = 0;
    virtual std::shared_ptr<KivToolDocument> toolDocument() const = 0;

    // The active document, or null.
    static std::shared_ptr<KivActiveDocument> active();
    // Installs the source in every slot: the metadata's resolution (the
    // properties image's "resolution"), the graph's, the property sets' and the
    // tools' active document. Null removes them all.
    static void setSource(Source source);
    static void reset() { setSource(nullptr); }

private:
    static Source& source();
};
