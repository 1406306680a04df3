/*
 * Checks that one installed source of the active document serves the properties, graph and tool
 * areas alike. A single test class implements all the interfaces, and the source returns whatever
 * a local variable holds at that moment. The test changes that variable, without installing
 * anything again, and asks each area what it sees. It ends by removing the source, which also ends
 * the source's use of the local variable.
 */
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivGraphImage.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesImage.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/NSDictionaryEXIF.h"

#include <gtest/gtest.h>

namespace {

class Document : public KivActiveDocument,
                 public KivPropertiesImage,
                 public KivGraphImage,
                 public KivToolDocument,
                 public std::enable_shared_from_this<Document> {
public:
    // The maximum is raised before the value is set, so that the resolutions used here, 300 and
    // 72.4, lie within the range.
    explicit Document(float resolution) : properties_(KivProperties::properties()) {
        auto p = KivProperty::property();
        p->setMaximumValue(10000);
        p->setValue(resolution);
        properties_->addProperty(p, QStringLiteral("resolution"));
    }
    // The three accessors hand out this same object under different interfaces. They need the
    // document to be owned by a shared_ptr already, so they cannot be called from the constructor.
    // The cast is there because a const method gets a pointer to a const object.
    std::shared_ptr<KivPropertiesImage> propertiesImage() const override {
        return std::const_pointer_cast<Document>(shared_from_this());
    }
    std::shared_ptr<KivGraphImage> graphImage() const override {
        return std::const_pointer_cast<Document>(shared_from_this());
    }
    std::shared_ptr<KivToolDocument> toolDocument() const override {
        return std::const_pointer_cast<Document>(shared_from_this());
    }
    std::shared_ptr<UndoManager> undoManager() const override { return nullptr; }
    std::shared_ptr<KivProperties> properties() const override { return properties_; }
    QJsonObject undoDetails() const override { return {}; }
    void updateGraphIfNecessary() override {}
    std::shared_ptr<KivNode3> displayNode() const override { return nullptr; }
    int32_t mipmapLevel() const override { return 0; }

private:
    std::shared_ptr<KivProperties> properties_;
};

TEST(KivActiveDocument, OneCallInstallsTheSameDocumentInEveryArea) {
    auto first = std::make_shared<Document>(300);
    auto second = std::make_shared<Document>(72.4f);
    std::shared_ptr<Document> active = first;
    // Captured by reference, so each assignment to active below changes what the source returns.
    KivActiveDocument::setSource([&active] { return active; });

    for (const auto& document : {first, second}) {
        active = document;
        EXPECT_EQ(KivActiveDocument::active(), document);
        // Each interface is a separate base with its own address inside the object. The
        // static_cast moves the pointer to the right base, so equality means the very same
        // document.
        EXPECT_EQ(KivActiveImage::activeImage().get(), static_cast<KivPropertiesImage*>(document.get()));
        EXPECT_EQ(KivGraphActiveImage::activeImage().get(), static_cast<KivGraphImage*>(document.get()));
        EXPECT_EQ(KivToolDocument::active().get(), static_cast<KivToolDocument*>(document.get()));
    }
    active = first;
    EXPECT_EQ(imageDPIForActiveImage(), 300);
    active = second;
    // The answer is a whole number, so 72.4 comes back as 72.
    EXPECT_EQ(imageDPIForActiveImage(), 72);

    // No active document: every area sees none.
    active = nullptr;
    EXPECT_EQ(KivActiveImage::activeImage(), nullptr);
    EXPECT_EQ(KivToolDocument::active(), nullptr);
    // With no document the resolution is -1, which no real resolution can be mistaken for.
    EXPECT_EQ(imageDPIForActiveImage(), -1);

    // A live document is put back first, so the nulls below can only come from the removed source.
    active = first;
    KivActiveDocument::reset();
    EXPECT_EQ(KivActiveDocument::active(), nullptr);
    EXPECT_EQ(KivActiveImage::activeImage(), nullptr);
    EXPECT_EQ(KivGraphActiveImage::activeImage(), nullptr);
    EXPECT_EQ(KivToolDocument::active(), nullptr);
    EXPECT_EQ(imageDPIForActiveImage(), -1);
}

}  // namespace
