#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class KivFontManager;
class KivProperties;
class MVFontToggleButton;

// The row of four style toggles of the text tool: bold, italic, underline and
// strikethrough. Underline and strikethrough switch integer properties (1 on,
// 0 off); bold and italic replace the typeface object by the family's bold or
// non-bold, italic or upright sister, as the font manager finds it, and are
// enabled only when the family has both kinds. The view keeps the family it
// was configured with; on a change of the font list it enables and marks the
// buttons afresh for that family. The buttons' centres sit at the fifths of
// the view's width.
class MVFontStyleView : public QWidget {
public:
    explicit MVFontStyleView(QWidget* parent = nullptr);
    ~MVFontStyleView() override;

    MVFontToggleButton* boldButton() const { return boldButton_; }
    MVFontToggleButton* italicButton() const { return italicButton_; }
    MVFontToggleButton* underlineButton() const { return underlineButton_; }
    MVFontToggleButton* strikethroughButton() const { return strikethroughButton_; }

    void configure(const QString& underlinePropertyName, const QString& strikethroughPropertyName,
                   const QString& typefaceObjectName, const QString& familyName,
                   const std::shared_ptr<KivProperties>& properties);
    // Takes another family (none allowed) for enabling, without re-reading the marks.
    void updateFromFontFamily(const QString& familyName);
    const QString& familyName() const { return familyName_; }

    void enableDisableCorrectButtons();
    void updateSelectedButtons();

    void boldButtonAction();
    void italicButtonAction();
    void underlineButtonAction();
    void strikethroughButtonAction();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLayout();
    QString typeface() const;
    void writeTypeface(const QString& typeface);
    // The bold or italic sister (`on`) or its opposite (`off`) of the typeface, as the button now says.
    using TypefaceFinder = QString (KivFontManager::*)(const QString& family, const QString& typeface) const;
    void toggleTypeface(MVFontToggleButton* button, TypefaceFinder on, TypefaceFinder off);
    void toggleInteger(MVFontToggleButton* button, const QString& key);

    MVFontToggleButton* boldButton_ = nullptr;
    MVFontToggleButton* italicButton_ = nullptr;
    MVFontToggleButton* underlineButton_ = nullptr;
    MVFontToggleButton* strikethroughButton_ = nullptr;
    QString underlinePropertyName_;
    QString strikethroughPropertyName_;
    QString typefaceObjectName_;
    QString familyName_;
    std::shared_ptr<KivProperties> properties_;
};
