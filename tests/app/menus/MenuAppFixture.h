#pragma once

#include "tests/app/documents/DocumentControllerFixtures.h"

#include "app/shell/MVAppController.h"

#include <QWidget>

#include <memory>

namespace menufixtures {

// A documents test with the main view controller over a view of its own, so
// that alerts and progress alerts are shown.
class AppTest : public documentfixtures::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        view = std::make_unique<QWidget>();
        view->resize(640, 480);
        app = new MVAppController(view.get());
    }
    void TearDown() override {
        view.reset();
        ControllerTest::TearDown();
    }

    std::unique_ptr<QWidget> view;
    MVAppController* app = nullptr;
};

}  // namespace menufixtures
