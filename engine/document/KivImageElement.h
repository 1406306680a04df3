#pragma once

#include <memory>

class KivImage3;

// The base of the objects that belong to one document and point back to it.
class KivImageElement {
public:
    virtual ~KivImageElement() = default;

    // Makes an element of class T for the document and runs its commonInit.
    template <class T>
    static std::shared_ptr<T> makeWithImage(const std::shared_ptr<KivImage3>& image) {
        auto element = std::make_shared<T>();
        element->image_ = image;
        element->commonInit();
        return element;
    }

    std::shared_ptr<KivImage3> image() const { return image_.lock(); }
    void setImage(const std::weak_ptr<KivImage3>& image) { image_ = image; }
    virtual void commonInit() {}
    virtual void cleanup() {}

private:
    std::weak_ptr<KivImage3> image_;
};
