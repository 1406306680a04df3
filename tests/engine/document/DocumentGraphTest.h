#pragma once

#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/MainQueue.h"
#include "platform/UndoManager.h"
#include "tests/engine/graph/GraphTestSupport.h"

// A document on the real headless GL context, with a fresh processing manager
// and an undo manager that does not group by event.
class DocumentGraphTest : public GraphTest {
protected:
    explicit DocumentGraphTest(CGSize size) : size_(size) {}

    void SetUp() override {
        GraphTest::SetUp();
        MainQueue::shared().reset();
        KivProcessingManager::resetSharedInstance();
        image = KivImage3::initWithSize(size_);
        image->undoManager()->setGroupsByEvent(false);
    }
    void TearDown() override {
        image->cleanup();
        image.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        MainQueue::shared().reset();
        GraphTest::TearDown();
    }

    std::shared_ptr<KivImage3> image;

private:
    CGSize size_;
};
