#pragma once

#include "app/controls/MVSliderTableViewCell.h"
#include "app/panels/options/MVToolMoreTableController.h"
#include "app/panels/text/MVFontScriptTableViewCell.h"
#include "app/panels/text/MVFontStyleTableViewCell.h"
#include "app/panels/text/MVFontTableViewCell.h"

#include <QPointer>

#include <memory>

class KivObserver;
class Notification;

// The text tool's more page: the font (family and typeface, with import),
// the bold, italic, underline and strikethrough toggles, the superscript and
// subscript toggles, and the line height and kerning sliders, all bound to
// the text tool. The panel pushes each change into the selected text or the
// typing attributes. The rows are made when the page is loaded, as the style
// and script rows take the tool's settings then; the style row follows the
// family chosen in the font row. Main thread only.
class MVTextToolMoreTableController : public MVToolMoreTableController {
public:
    explicit MVTextToolMoreTableController(QWidget* parent = nullptr);
    ~MVTextToolMoreTableController() override;

    std::vector<int> hiddenSections() const override;

    MVFontTableViewCell* fontCell() const { return fontCell_; }
    MVFontStyleTableViewCell* fontStyleCell() const { return fontStyleCell_; }
    MVFontScriptTableViewCell* fontScriptCell() const { return fontScriptCell_; }
    MVSliderTableViewCell* lineHeightCell() const { return lineHeightCell_; }
    MVSliderTableViewCell* kerningCell() const { return kerningCell_; }

protected:
    void configure() override;

private:
    void addTextRows();
    void toolChanged(const Notification& notification);

    int textSection_ = -1;
    QPointer<MVFontTableViewCell> fontCell_;
    QPointer<MVFontStyleTableViewCell> fontStyleCell_;
    QPointer<MVFontScriptTableViewCell> fontScriptCell_;
    QPointer<MVSliderTableViewCell> lineHeightCell_;
    QPointer<MVSliderTableViewCell> kerningCell_;
    std::shared_ptr<KivObserver> toolObserver_;
};
