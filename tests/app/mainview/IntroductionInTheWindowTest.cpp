// The first start with the synced folder already there: the introduction comes
// up over the window before any document, its welcome page leads to the page
// that asks where documents should live, and keeping them on the computer ends
// it with a new document.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/documents/MVDocumentController.h"
#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"
#include "app/shell/MVSettings.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// Text must stand out from what lies behind it by this ratio of luminances
// (1 none, 21 black on white); body text on screens wants 4.5 at least.
constexpr double ReadableContrast = 4.5;
// The pages' panel and the sheet's bar (the same grey as the empty window) are told apart at this ratio.
constexpr double DistinctContrast = 3.0;

double luminance(QRgb pixel) {
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrast(double first, double second) {
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The widget's area as the sheet draws it, its children and what lies behind them included.
QImage drawnArea(QWidget* sheet, QWidget* widget) {
    return sheet->grab(QRect(widget->mapTo(sheet, QPoint()), widget->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The commonest colour of the area: the background behind anything drawn on it.
QRgb background(const QImage& area) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y)];
    QRgb commonest = 0;
    int most = 0;
    for (const auto& [pixel, count] : counts)
        if (count > most) {
            commonest = pixel;
            most = count;
        }
    return commonest;
}

// The contrast between the widget's text (the pixels farthest from the background) and its background.
double textContrast(QWidget* sheet, QWidget* widget) {
    const QImage area = drawnArea(sheet, widget);
    const double behind = luminance(background(area));
    double farthest = behind;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const double value = luminance(area.pixel(x, y));
            if (std::abs(value - behind) > std::abs(farthest - behind)) farthest = value;
        }
    return contrast(farthest, behind);
}

class IntroductionRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    // The page's texts and the sheet's Close read against what lies behind them,
    // and the page stands out from the sheet's bar.
    bool readable(MVIntroductionViewController* introduction, QWidget* page) {
        QWidget* close = introduction->closeButton();
        const double closeContrast = textContrast(introduction, close);
        if (closeContrast < ReadableContrast)
            return fail(QStringLiteral("Close contrasts %1:1 with the sheet").arg(closeContrast));
        for (QLabel* label : page->findChildren<QLabel*>()) {
            const double labelContrast = textContrast(introduction, label);
            if (labelContrast < ReadableContrast)
                return fail(
                    QStringLiteral("\"%1\" contrasts %2:1 with the page").arg(label->text()).arg(labelContrast));
        }
        const double panel = contrast(luminance(background(drawnArea(introduction, page))),
                                      luminance(background(drawnArea(introduction, close))));
        if (panel < DistinctContrast)
            return fail(QStringLiteral("the page contrasts %1:1 with the sheet's bar").arg(panel));
        return true;
    }

    bool run() {
        QPointer<MVIntroductionViewController> introduction;
        if (!runEventsUntil([&] {
                introduction = childOfKind<MVIntroductionViewController>(&window_);
                return introduction && introduction->isVisible();
            }))
            return fail("no introduction at the first start");
        if (controller()->activeMVDocument()) return fail("a document was made before the storage was chosen");
        auto* welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
        if (!welcome) return fail("the introduction does not begin with the welcome page");
        shot(QStringLiteral("01-welcome"));
        if (!readable(introduction, welcome)) return false;

        QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
        MVIntroductionPageControllerCloud* page = nullptr;
        if (!runEventsUntil([&] {
                return introduction && (page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage())) &&
                       page->isVisible();
            }))
            return fail("Continue did not lead to the storage page");
        shot(QStringLiteral("02-storage-page"));
        if (!readable(introduction, page)) return false;

        QTest::mouseClick(page->localButton(), Qt::LeftButton);
        if (!runEventsUntil([&] {
                return (!introduction || !introduction->isVisible()) && controller()->activeMVDocument() &&
                       mainView_.shownCanvas() && idle();
            }))
            return fail("keeping documents on the computer did not end the introduction with a document");
        if (!MVSettings::boolForKey(MVSettingIntroductionCompletedKey) ||
            !MVSettings::boolForKey(MVSettingStorageOptionChosenKey))
            return fail("the choice was not recorded");
        if (MVSettings::boolForKey(MVSettingStorageOptionUseiCloudKey)) return fail("cloud storage came on");
        shot(QStringLiteral("03-document"));
        return true;
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }
};

}  // namespace

bool driveIntroduction(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return IntroductionRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, TheFirstStartWithASyncedFolderAsksWhereDocumentsLiveOnce) {
    QString log;
    // The user's sync tool made its folder where the program looks for it by default.
    const auto syncedFolder = [](const QDir& home) { return home.mkpath(QStringLiteral("data/Morvessan Cloud")); };
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::IntroductionPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("IntroductionInTheWindow"), log, syncedFolder);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
