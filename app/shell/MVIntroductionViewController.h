#pragma once

#include "app/shell/MVAppController.h"
#include "app/shell/MVFormSheet.h"

#include <QPointer>
#include <QString>

#include <map>

class QStackedWidget;

// The first-launch introduction: a form sheet holding a stack of pages,
// the welcome page first. A page moves on by performing a segue, which shows
// the page registered under the segue's identifier; the introduction ends by
// dismissing itself. The storage page follows the welcome page under the
// segue "MVShowiCloudPageControllerSegueIdentifier"; the storage chosen there
// goes to the introduction's delegate.
class MVIntroductionViewController : public MVFormSheet {
public:
    explicit MVIntroductionViewController(QWidget* parent = nullptr);

    // Registers the page a segue shows; the introduction takes it.
    void addPage(const QString& segueIdentifier, QWidget* page);
    // Shows the page of the segue; false when there is none.
    bool performSegue(const QString& identifier);
    QWidget* topPage() const;
    // Ends the introduction.
    void dismiss();

    MVAppController* introductionDelegate() const { return introductionDelegate_; }
    void setIntroductionDelegate(MVAppController* delegate) { introductionDelegate_ = delegate; }

private:
    QStackedWidget* pages_;
    std::map<QString, QWidget*> pagesBySegue_;
    QPointer<MVAppController> introductionDelegate_;
};
