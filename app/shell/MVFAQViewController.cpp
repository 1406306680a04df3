/*
 * Builds the text of the help page of frequently asked questions as one HTML string. The questions
 * and answers are pairs in a local array, some answers with small tool icons set into the
 * sentence, and a loop at the end wraps each pair in heading tags and joins them in array order.
 * The menu paths, shortcuts and preference names are plain text with no tie to the real menus, so
 * a renamed command has to be changed here by hand as well.
 */
#include "app/shell/MVFAQViewController.h"

#include <utility>

QString MVFAQViewController::htmlString() const {
    // The icon markup is made before the array because the answers join it in while the array is
    // being built. The paint icon is used twice, in the answers about the main painting tool and
    // about the Pencil; the other four are used once each.
    const QString paint = imageHTML(QStringLiteral("HelpPaintIcon.png"), 18, true);
    const QString pencil = imageHTML(QStringLiteral("HelpPencilIcon.png"), 18, true);
    const QString wetPaint = imageHTML(QStringLiteral("HelpWetPaintIcon.png"), 18, true);
    const QString magicWand = imageHTML(QStringLiteral("HelpMagicWandIcon.png"), 18, true);
    const QString move = imageHTML(QStringLiteral("HelpMoveIcon.png"), 18, true);
    // Each pair is a question and its answer, and the page shows them in this order. The array
    // takes its size from its entries, so a pair can be added or removed without touching the
    // loop. The texts go into the page unescaped, which is what lets the icon markup work; a
    // literal ampersand or less-than sign in a new text must therefore be written as an HTML
    // entity, while the greater-than signs in the menu paths can stay as they are.
    const std::pair<QString, QString> answers[] = {
        {QStringLiteral("Which tool is the main drawing/painting tool?"),
         QStringLiteral("The Paint tool ") + paint +
             QStringLiteral(". Its brush, size and flow are in the options bar; More opens the rest. Wet Paint ") +
             wetPaint + QStringLiteral(" mixes its colour with the paint already on the layer.")},
        {QStringLiteral("Why Pencil tool makes hard-edge strokes?"),
         QStringLiteral("The Pencil ") + pencil +
             QStringLiteral(" paints whole pixels without smoothing, for pixel art. For soft strokes use the Paint "
                            "tool ") + paint + QStringLiteral(".")},
        {QStringLiteral("How to create a new document?"),
         QStringLiteral("File > New > New Empty... (Ctrl+N) asks for the size and makes it in the browser's "
                        "folder.")},
        {QStringLiteral("How to import image from Photos as a new layer?"),
         QStringLiteral("Layer > Add Layer From Photos... or Add Layer From File...")},
        {QStringLiteral("I can see only 12 tools, where are the rest?"),
         QStringLiteral("Buttons with a small arrow hold more tools: press and hold them. Switching off Group tools "
                        "in the preferences gives every tool a button of its own.")},
        {QStringLiteral("Where are all the brushes?"),
         QStringLiteral("Click More in the options bar of a painting tool and open its brush: the brush editor "
                        "shows the brush library and its groups.")},
        {QStringLiteral("Is tapered stroke from the old Morvessan still available?"),
         QStringLiteral("Yes: in the brush editor set Dynamics Size to Stroke End or Stroke Start/End.")},
        {QStringLiteral("Where is 'Select by Color' tool?"),
         QStringLiteral("It is the Magic Wand ") + magicWand +
             QStringLiteral(", with the selection tools in the tool column.")},
        {QStringLiteral("Where is Redo button?"),
         QStringLiteral("Edit > Redo (Ctrl+Shift+Z). Switch on Show redo button in the preferences to have it at "
                        "the bottom of the right toolbar.")},
        {QStringLiteral("How can I recover projects from the old version?"),
         QStringLiteral("Documents are kept in Documents/Morvessan in your home folder; File > Open... opens any "
                        "of them.")},
        {QStringLiteral("How can I paint straight lines/ellipses/rectangles?"),
         QStringLiteral("Set Drawing Mode in the brush editor to Line, Rectangle, Ellipse or Polygon instead of "
                        "Freehand.")},
        {QStringLiteral("How can I move/scale/rotate a layer?"),
         QStringLiteral("The Move tool ") + move +
             QStringLiteral(" moves it; Edit > Transform... (Ctrl+T) scales and rotates it.")},
        {QStringLiteral("Is it possible to stabilize (smooth) painted line?"),
         QStringLiteral("Yes: Smoothing in the brush editor.")},
        {QStringLiteral("Where are Glow and Drop Shadow features?"),
         QStringLiteral("They are layer effects: fx in the Layers panel, or Layer > Layer Effects.")},
        {QStringLiteral("Can I disable annoying canvas rotation?"),
         QStringLiteral("Switch off Rotate with two fingers in the preferences. View > Reset Rotation puts the "
                        "canvas upright.")},
        {QStringLiteral("How can I lock transparency for a layer?"),
         QStringLiteral("Layer > Lock Transparency, or Lock in the Layers panel.")},
        {QStringLiteral("How to enable Screen Recording?"),
         QStringLiteral("Switch on Record time-lapse in the preferences: every change of a document then adds a "
                        "frame to its time-lapse.")},
        {QStringLiteral("How to disable Snapping?"),
         QStringLiteral("View > Snapping > Snap switches all snapping off and on.")},
        {QStringLiteral("Please explain how layer's masks are working now."),
         QStringLiteral("Layer > Add Mask gives the layer a mask: painting black on it hides the layer there, white "
                        "reveals it. Disable Mask/Clipping Mask switches it off without losing it.")},
        {QStringLiteral("When open documents are saved?"),
         QStringLiteral("A few minutes after a change (the period is in the preferences), when you switch or close "
                        "documents and when you quit. File > Save saves at once.")},
        {QStringLiteral("How to close edited document?"),
         QStringLiteral("File > Close (Ctrl+W) saves it and closes it.")},
        {QStringLiteral("How to perform 'Save As...' action?"),
         QStringLiteral("File > Save As... (Ctrl+Shift+S).")},
    };
    QString html;
    // The question becomes an h1 heading and the answer an h2 heading directly after it, so the
    // page's style must tell the two apart by those tags. The last pair, for example, gives an h1
    // with "How to perform 'Save As...' action?" and then an h2 with "File > Save As...
    // (Ctrl+Shift+S)."
    for (const auto& [question, answer] : answers)
        html += QStringLiteral("<h1>") + question + QStringLiteral("</h1><h2>") + answer + QStringLiteral("</h2>");
    // This is a run of headings without html or body tags around it, and it is built afresh on
    // every call.
    return html;
}
