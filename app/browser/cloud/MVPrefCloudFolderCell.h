#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The preferences' row of the synced folder that stands for the cloud
// account: its caption, the folder now in use and a button that lets the user
// choose another one. A folder other than the one in use is stored as the
// setting MVSettingCloudFolderKey and the cloud controller checks the account
// at once, so another folder takes the path of an account change and a folder
// that cannot be reached that of a signed-out account.
class MVPrefCloudFolderCell : public QWidget {
public:
    static constexpr int CellHeight = 44;

    // Asks the user for a folder, starting at `current`; empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;
    // A directory dialog by default; tests install their own, an empty function restores it.
    static void setFolderChooser(FolderChooser chooser);

    explicit MVPrefCloudFolderCell(const QString& caption, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QLabel* folderLabel() const { return folderLabel_; }
    QPushButton* chooseButton() const { return chooseButton_; }

    // The folder in use: the setting's, else the default one.
    static QString currentFolder();
    // Shows the folder in use.
    void updateValue();
    // Lets the user choose the folder and applies the choice.
    void chooseFolder();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
    QLabel* folderLabel_;
    QPushButton* chooseButton_;
};
