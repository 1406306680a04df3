#pragma once

#include <QFileDialog>
#include <QUrl>

#include <functional>

// File > Open: pictures, PSD files and documents of the program. A document
// is a folder on the disk but is offered as one file (its own icon and kind)
// and is picked as one: a double-click on it, or its name typed and Open,
// chooses it instead of entering it. The dialog closes before `picked` is told
// the file, once per dialog. It takes the keyboard as it shows, its name field
// focused, with or without a window manager.
class MVOpenDocumentDialog : public QFileDialog {
public:
    MVOpenDocumentDialog(QWidget* parent, std::function<void(const QUrl&)> picked);
    ~MVOpenDocumentDialog() override;

    // "Morvessan Document": what the dialog calls a document.
    static const QString DocumentKind;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pick(const QString& path);

    std::function<void(const QUrl&)> picked_;
};
