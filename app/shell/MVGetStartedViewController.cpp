/*
 * Builds the body of the page as one HTML string, section by section, in the order they are read.
 * Each section is a title and a list of lines, which the base class's helpers turn into a heading,
 * lines ended by breaks and a closing rule; pictures are either lines of their own or part of a
 * sentence. The base class sets the result between its fixed head and foot when the sheet is first
 * shown.
 */
#include "app/shell/MVGetStartedViewController.h"

QString MVGetStartedViewController::htmlString() const {
    QString html;
    // The lines go into the HTML as they stand, without escaping. A bare ">" as in "View >
    // Snapping" shows as written, but a "<" or "&" added to a line has to be written as an entity.
    html += sectionHTML(
        QStringLiteral("Canvas gestures"),
        {QStringLiteral("• Two-finger tap on a touch screen: undo. Three-finger tap: redo."),
         QStringLiteral("• Pinch to zoom; drag with two fingers to pan; twist them to rotate the canvas."),
         QStringLiteral("• Press and hold on the canvas to pick a colour with the eyedropper, or the source "
                        "point of the clone and heal tools."),
         QStringLiteral("• With a mouse or pen: the Pan, Rotate and Zoom tools, the View menu and the keyboard "
                        "shortcuts below do the same.")});
    // The picture is a list entry of its own, so the break added after each entry puts the text
    // beneath it. Only its height, 27, is given.
    html += sectionHTML(
        QStringLiteral("Top toolbar"),
        {imageHTML(QStringLiteral("HelpTopToolbarIPad.png"), 27),
         QStringLiteral("From the left: the Documents browser, then the File, Edit, Image, Layer, Select, Adjust, "
                        "Filters, View and Help menus and the list of open documents. At the right: the Layers "
                        "panel and Fullscreen Mode.")});
    // The second entry is joined from three strings with +, which keeps the small icon inside the
    // sentence. As separate list entries they would be split over three lines.
    html += sectionHTML(
        QStringLiteral("Options bar"),
        {imageHTML(QStringLiteral("HelpBottomToolbarIPad.png"), 48),
         QStringLiteral("The active tool's options: for the painting tools ") +
             imageHTML(QStringLiteral("HelpPaintIcon.png"), 18) +
             QStringLiteral(" the size and flow (or opacity) sliders. More opens the rest of the tool's options "
                            "and its brush.")});
    // The last argument makes 53 the picture's width instead of its height, which suits an upright
    // bar. The four double-click lines each join their icon into the sentence, as above.
    html += sectionHTML(
        QStringLiteral("Left toolbar - tools"),
        {imageHTML(QStringLiteral("HelpLeftToolbarIPad.png"), 53, true),
         QStringLiteral("Click a tool to pick it. A small arrow in a button's corner means more tools: press and "
                        "hold it, or click it again, to choose one. The star opens your favourite tools."),
         QStringLiteral("• Double-click ") + imageHTML(QStringLiteral("HelpMoveIcon.png"), 18) +
             QStringLiteral(" Move to deselect."),
         QStringLiteral("• Double-click ") + imageHTML(QStringLiteral("HelpPanIcon.png"), 18) +
             QStringLiteral(" Pan to zoom the image to fit."),
         QStringLiteral("• Double-click ") + imageHTML(QStringLiteral("HelpRotateIcon.png"), 18) +
             QStringLiteral(" Rotate to reset the rotation."),
         QStringLiteral("• Double-click ") + imageHTML(QStringLiteral("HelpZoomIcon.png"), 18) +
             QStringLiteral(" Zoom to see the image at 100 %.")});
    // Given the same fixed width as the left toolbar's picture, 53, so the two upright bars appear
    // equally wide.
    html += sectionHTML(
        QStringLiteral("Right toolbar - colors"),
        {imageHTML(QStringLiteral("HelpRightToolbarIPad.png"), 53, true),
         QStringLiteral("The round button shows the tool's colour and opens the colour editor. Below it are "
                        "Undo and the swatches of the current colour group: click a swatch to paint with it. "
                        "Drag the live colour from the editor onto the swatches to keep it. With Show redo button "
                        "in the preferences, Redo sits at the bottom.")});
    html += sectionHTML(
        QStringLiteral("Document browser"),
        {imageHTML(QStringLiteral("HelpBrowserIPhone.png"), 228),
         QStringLiteral("Documents opens the browser of your documents and folders with their thumbnails. "
                        "Date and Name sort them; a click opens a document or a folder. File > New makes a new "
                        "document there.")});
    html += sectionHTML(
        QStringLiteral("Open documents"),
        {imageHTML(QStringLiteral("HelpOpenDocumentsIPad.png"), 240),
         QStringLiteral("Open Documents lists the documents open now; click one to switch to it. The check mark "
                        "shows the document on the canvas.")});
    // The bullets are plain characters at the start of each entry, not an HTML list, so a new
    // point needs its own entry and its own bullet.
    html += sectionHTML(
        QStringLiteral("Layers"),
        {imageHTML(QStringLiteral("HelpLayers1IPad.png"), 240),
         QStringLiteral("• Click a row to select its layer; the eye hides it; press and hold a row to drag it to "
                        "a new place; \"i\" opens the layer's options."),
         QStringLiteral("• Select, at the top, picks several layers at once."),
         QStringLiteral("• Below: blending, opacity and locks, then new layer (+), Group, Merge, layer effects "
                        "(fx), adjustment layers (Adj) and Delete.")});
    html += sectionHTML(
        QStringLiteral("Preset editors"),
        {imageHTML(QStringLiteral("HelpEditorTopToolbarIPad.png"), 31),
         QStringLiteral("Brushes, gradients, patterns and colours each have an editor, opened from the tool's "
                        "options. The library lists the presets of the current group; the editor changes the "
                        "selected one and its preview shows the result. Save keeps your change, + adds a preset.")});
    html += sectionHTML(
        QStringLiteral("Guidelines"),
        {QStringLiteral("• With View > Show Rulers, drag a guideline out of a ruler; drag it back to remove it."),
         QStringLiteral("• View > Snapping chooses what the tools snap to: guidelines, the grid, the image's or "
                        "the layer's bounds and centre.")});
    // These key combinations are plain text and are not read from the program's actions: a
    // shortcut changed elsewhere has to be changed here too. Percent signs are left alone because
    // the section is joined with + and not filled in with arg().
    html += sectionHTML(
        QStringLiteral("Shortcuts"),
        {QStringLiteral("• Ctrl+N new, Ctrl+O open, Ctrl+S save, Ctrl+Shift+S save as, Ctrl+W close, Ctrl+P "
                        "print, Ctrl+Q quit, Ctrl+, preferences."),
         QStringLiteral("• Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo."),
         QStringLiteral("• Ctrl+X cut, Ctrl+C copy, Ctrl+Shift+C copy merged, Ctrl+V paste, Delete clear, "
                        "Ctrl+T transform."),
         QStringLiteral("• Ctrl+J duplicate layer, Ctrl+G group, Ctrl+Shift+G ungroup."),
         QStringLiteral("• Ctrl+A select all, Ctrl+D deselect, Ctrl+Shift+D reselect, Ctrl+Shift+I invert, "
                        "Q quick mask."),
         QStringLiteral("• Ctrl+Shift+F apply the last filter, Ctrl+Shift+X Elastify."),
         QStringLiteral("• Ctrl+0 zoom to fit, Ctrl+1 100 %, Ctrl+R rulers, Ctrl+; guides, Ctrl+' grid, "
                        "Ctrl+Shift+H helpers.")});
    return html;
}
