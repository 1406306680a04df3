#pragma once

#include <functional>

class MainWindow;
class MVMainViewController;
class QApplication;

// The program from start to end in an application object made by the caller
// (after `QtSharedGLContext::prepareApplication`): a later launch hands its
// files to the running one and ends; otherwise the services start, the window
// with its main view opens with the document to show at start and the files
// named on the command line, and the program runs until its window closes.
class MVApplication {
public:
    // Called once the window is shown and the start-up asked for its documents.
    using Started = std::function<void(MainWindow& window, MVMainViewController& mainView)>;

    static int run(QApplication& application, const Started& started = {});
};
