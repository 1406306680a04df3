#pragma once

#include <QDir>
#include <QPointF>
#include <QString>

#include <vector>

// What the end-to-end runs do and what the test expects of them. Points are
// fractions of the document's width and height.
class MainWindow;
class MVMainViewController;

namespace endtoend {

// The environment variables that make the test program a driven run of the
// program: the phase and the folder it reports into.
inline constexpr const char* PhaseVariable = "MORVESSAN_DRIVE_PHASE";
inline constexpr const char* FolderVariable = "MORVESSAN_DRIVE_FOLDER";

// The phases, one start of the program each, in the order the test runs them
// with one home folder:
// - paint: the first start; paints, undoes and redoes, saves, saves as
//   SavedAsName in the home folder, then quits with the keyboard;
// - resume: started without files; finds the saved-as document and the
//   brushes as they were, adds a stroke and quits without saving first;
// - closeOne: finds that stroke saved, makes a second document and closes it;
//   quits by closing the window;
// - closeLast: finds the document left by that close, closes it, paints on
//   the empty canvas and opens the Open dialog; quits with the keyboard;
// - reopen: started with the document's file; opens it and shows its layers
//   with the Layers button;
// - brushSize: alone, in a home of its own: drags the pencil's size from 12
//   to 40 px in the options bar, paints sizedStroke, and undoes it.
// - selection: alone, in a home of its own: drags selectionBox with the
//   rectangle select tool, then paints selectedStroke across it; drags the
//   selection from ShiftDragFrom to ShiftDragTo with Shift held and deselects
//   it with a double click.
// - polygon: alone, in a home of its own: clicks polygonCorners with the
//   polygon lasso, closes it on the first, then paints selectedStroke across it.
// - fills: alone, in a home of its own: paints the sides of fillBox with the
//   pencil, bucket-fills inside it, draws gradientLine with the gradient fill
//   tool, then undoes the gradient and the fill.
inline const QString PaintPhase = QStringLiteral("paint");
inline const QString ResumePhase = QStringLiteral("resume");
inline const QString CloseOnePhase = QStringLiteral("closeOne");
inline const QString CloseLastPhase = QStringLiteral("closeLast");
inline const QString ReopenPhase = QStringLiteral("reopen");
inline const QString BrushSizePhase = QStringLiteral("brushSize");
inline const QString SelectionPhase = QStringLiteral("selection");
inline const QString PolygonPhase = QStringLiteral("polygon");
inline const QString FillsPhase = QStringLiteral("fills");
// - keys: alone, in a home of its own: works the window from the keyboard
//   (tool letters, the brush size keys, the space bar's pan, undo, a numeric
//   field's own keys, the polygon lasso's hover and Return).
inline const QString KeysPhase = QStringLiteral("keys");
// - transform: alone, in a home of its own: paints transformedStroke, drags
//   the free transform's top-right corner in Free mode, and applies it with Return.
inline const QString TransformPhase = QStringLiteral("transform");
// - crop: alone, in a home of its own: paints cropStroke, draws cropBox with
//   the crop tool (the window with the dark surround and the thirds is shot)
//   and presses Return; writes the committed rectangle to CropRectPath.
inline const QString CropPhase = QStringLiteral("crop");
// - opacity: alone, in a home of its own: paints selectedStroke, opens the
//   layer's options page from the layers panel, types 40 on the opacity
//   field's pad with the mouse and OK, then 60 on the keyboard and Return;
//   then 3 on the pad of the crop tool's ratio field in the options bar. Every
//   click lands where the window shows its target, so a hidden pad fails.
inline const QString OpacityPhase = QStringLiteral("opacity");
// - fullscreen: alone, in a home of its own: enters full-screen mode from the
//   menu bar, picks tools on its strip, sets the size on it, paints
//   sizedStroke, undoes it from the strip and leaves; then uses the pen and
//   switches pencil mode on and off.
inline const QString FullscreenPhase = QStringLiteral("fullscreen");
// - move: alone, in a home of its own: paints transformedStroke, selects
//   selectionBox, drags the selected part by MoveDelta with the move tool, and
//   undoes the move.
inline const QString MovePhase = QStringLiteral("move");
// - adjust: alone, in a home of its own: chooses each tone and colour
//   adjustment from the Adjust menu, moves its first slider, applies it with Ok
//   and undoes it.
inline const QString AdjustPhase = QStringLiteral("adjust");
// - features: alone, in a home of its own: resizes the image from the Image
//   menu's dialog with Return, then cancels the grid settings after a change.
inline const QString FeaturesPhase = QStringLiteral("features");
// - balance: alone, in a home of its own: Colour Balance from the Adjust menu,
//   a shadows value set, Midtones chosen again, Ok and Undo; then Curves, a
//   point added on the curve and dragged up, Ok and Undo.
inline const QString BalancePhase = QStringLiteral("balance");
// - filterQuit: alone, in a home of its own: paints selectedStroke, saves,
//   opens Gaussian Blur from the Filters menu with radius 5.5 in its panel and
//   quits by closing the window with the panel open; writes DocumentPath.
inline const QString FilterQuitPhase = QStringLiteral("filterQuit");
// - browser: alone, in a home of its own: makes two documents in a folder
//   "Studies" of the documents folder and closes them, opens the document
//   browser from the menu bar, enters Studies, double-clicks one document
//   (which opens while the browser closes), then opens the browser again on Studies.
inline const QString BrowserPhase = QStringLiteral("browser");
// - versions: alone, in a home of its own: saves the document open at start
//   after one stroke and again after a second, restores the earlier version
//   from the browser's Versions button, then opens a second document and reads
//   the open-documents badge.
inline const QString VersionsPhase = QStringLiteral("versions");
// - cloud: alone, in a home of its own: the synced folder appears, Help >
//   Preferences turns cloud storage on with its switch, and the document open
//   at start lands in the folder's "Documents".
inline const QString CloudPhase = QStringLiteral("cloud");
// - text: alone, in a home of its own: picks the text tool, clicks the canvas,
//   types the text in the editing view, makes a word bold from the panel, presses
//   Done in the view's bar, saves (TextComposite, DocumentPath) and quits.
inline const QString TextPhase = QStringLiteral("text");
// - textStyles: alone, in a home of its own: types with nothing selected after
//   changing the size, the colour and the alignment, then presses Done.
inline const QString TextStylesPhase = QStringLiteral("textStyles");
// - textTransform: alone, in a home of its own: types a text, scales it with the
//   free transform (Ctrl+T, a corner dragged, Return), checks it was laid out
//   again at the new size, and undoes it.
inline const QString TextTransformPhase = QStringLiteral("textTransform");
// - textFont: alone, in a home of its own: drops ImportedFontFile (in the
//   folder) on the window, types two lines in its family, the second at twice
//   the line height from the panel's more page and ending in a superscript,
//   presses Done, saves (TextComposite, DocumentPath) and quits.
inline const QString TextFontPhase = QStringLiteral("textFont");
inline const QString ImportedFontFile = QStringLiteral("Copied Serif.ttf");
inline const QString ImportedFontFamily = QStringLiteral("Morvessan Copied Serif");
// - colours: alone, in a home of its own: opens the colour editor from the
//   colour button, shows its editor mode, picks a colour with the mouse on the
//   strip and the square in the red mode, closes it and paints editorStroke;
//   clicks a swatch of the colour dock and paints swatchStroke; writes both
//   colours ("#rrggbb", one a line) to ColoursPath beside ColouredComposite.
inline const QString ColoursPhase = QStringLiteral("colours");
// - elastify: alone, in a home of its own: elastifies a painted layer with a
//   drag, presses Done in the tool's panel, then undoes and redoes it.
inline const QString ElastifyPhase = QStringLiteral("elastify");
// - softStroke: alone, in a home of its own: paints a stroke with the default
//   brush, then picks the move tool.
inline const QString SoftStrokePhase = QStringLiteral("softStroke");
// - filterCentre: alone, in a home of its own: opens Twirl from the Filters
//   menu and clicks the canvas, which takes the twirl's centre there.
inline const QString FilterCentrePhase = QStringLiteral("filterCentre");
// - toolPanels: alone, in a home of its own: 100 % and Fit from the zoom
//   panel, a horizontal guideline from the guidelines panel, and a box dragged
//   with the crop tool cropped by the crop panel's Done.
inline const QString ToolPanelsPhase = QStringLiteral("toolPanels");
// - layerEffects: alone, in a home of its own: a black rectangle on a new
//   layer, a drop shadow switched on through the layers panel's effects pages
//   and closed, compared with the shadow worked out on the CPU, then undone.
inline const QString LayerEffectsPhase = QStringLiteral("layerEffects");
// - fillMenus: alone, in a home of its own: Edit > Color Fill... and then
//   Pattern Fill..., each on a new empty layer, laid with their panel's Done.
inline const QString FillMenusPhase = QStringLiteral("fillMenus");
// - picturePresets: alone, in a home of its own: a black rectangle on a new
//   layer, File > Add Pattern with the Pattern Bucket Fill, then a click with
//   it on a new empty layer.
inline const QString PicturePresetsPhase = QStringLiteral("picturePresets");
// - introduction: alone, in a home holding only the synced folder: the first
//   start shows the introduction, Continue leads to the storage page, and
//   keeping documents on the computer ends it with a new document.
inline const QString IntroductionPhase = QStringLiteral("introduction");
// - smudge: a thick black bar painted down the middle, then a smudge stroke
//   from its middle out into the white, undone.
inline const QString SmudgePhase = QStringLiteral("smudge");
// - wetPaint: wetBar painted with the paint tool, then Wet Paint picked from
//   the paint button's sub-tools, the colour dock's red swatch clicked and
//   wetStroke dragged across the bar at its size; undone. Writes the swatch's
//   colour ("#rrggbb") to ColoursPath.
inline const QString WetPaintPhase = QStringLiteral("wetPaint");
// - retouch: retouchBand painted with the paint tool, then each of
//   retouchStrokes dragged down across it with its tool at the tool's own
//   settings, picked by holding the button of their pack; all three undone.
inline const QString RetouchPhase = QStringLiteral("retouch");

inline const QString SavedAsName = QStringLiteral("Saved As.morvessan");

// Files a run leaves in its folder; each step's window is "<step>.window.png".
inline const QString PaintedComposite = QStringLiteral("painted.png");
inline const QString ResumedComposite = QStringLiteral("resumed.png");
inline const QString ReopenedComposite = QStringLiteral("reopened.png");
inline const QString BlankComposite = QStringLiteral("blank.png");
inline const QString SizedComposite = QStringLiteral("sized.png");
inline const QString UndoneComposite = QStringLiteral("undone.png");
inline const QString SelectedComposite = QStringLiteral("selected.png");
inline const QString BoxedComposite = QStringLiteral("boxed.png");
inline const QString FilledComposite = QStringLiteral("filled.png");
inline const QString GradientComposite = QStringLiteral("gradient.png");
inline const QString UntransformedComposite = QStringLiteral("untransformed.png");
inline const QString TransformedComposite = QStringLiteral("transformed.png");
inline const QString UnmovedComposite = QStringLiteral("unmoved.png");
inline const QString MovedComposite = QStringLiteral("moved.png");
inline const QString MoveUndoneComposite = QStringLiteral("moveundone.png");
inline const QString BarComposite = QStringLiteral("bar.png");
inline const QString SmudgedComposite = QStringLiteral("smudged.png");
inline const QString SmudgeUndoneComposite = QStringLiteral("smudgeundone.png");
inline const QString WetPaintedComposite = QStringLiteral("wetpainted.png");
inline const QString WetUndoneComposite = QStringLiteral("wetundone.png");
inline const QString RetouchUndoneComposite = QStringLiteral("retouchundone.png");
// The nine numbers of the matrix the dragged frame sent, row by row.
inline const QString TransformMatrix = QStringLiteral("matrix.txt");
inline const QString UncroppedComposite = QStringLiteral("uncropped.png");
inline const QString CroppedComposite = QStringLiteral("cropped.png");
inline const QString CropRectPath = QStringLiteral("crop.txt");
inline const QString OpaqueComposite = QStringLiteral("opaque.png");
inline const QString Opacity40Composite = QStringLiteral("opacity40.png");
inline const QString Opacity60Composite = QStringLiteral("opacity60.png");
// The composite while the blur's preview showed.
inline const QString PreviewedComposite = QStringLiteral("previewed.png");
inline const QString DocumentPath = QStringLiteral("document.txt");
inline const QString ColouredComposite = QStringLiteral("coloured.png");
inline const QString ColoursPath = QStringLiteral("colours.txt");
inline const QString TextComposite = QStringLiteral("text.png");
inline const QString WindowSuffix = QStringLiteral(".window.png");
inline const QString Log = QStringLiteral("log.txt");
// The graph's GL draws of each move of each drag on the view, a line a drag.
inline const QString DrawsPath = QStringLiteral("draws.txt");

struct Stroke {
    QString tool;
    QString colour;  // "#rrggbb", empty for a tool without colour
    int size;
    QPointF from;
    QPointF to;
};

// Three strokes with three tools; the last one (the eraser across the first) is undone.
inline const std::vector<Stroke>& strokes() {
    static const std::vector<Stroke> all{
        {QStringLiteral("Paint"), QStringLiteral("#d01010"), 40, {0.2, 0.3}, {0.8, 0.3}},
        {QStringLiteral("Pencil"), QStringLiteral("#1020d0"), 12, {0.5, 0.15}, {0.5, 0.85}},
        {QStringLiteral("Eraser"), QString(), 60, {0.3, 0.1}, {0.3, 0.6}},
    };
    return all;
}

// The stroke the resume phase adds and leaves unsaved when it quits.
inline const Stroke& unsavedStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#10a020"), 30, {0.15, 0.75}, {0.85, 0.75}};
    return stroke;
}

// The brush-size phase's pencil stroke, across the document's middle.
inline const Stroke& sizedStroke() {
    static const Stroke stroke{QStringLiteral("Pencil"), QString(), 40, {0.2, 0.5}, {0.8, 0.5}};
    return stroke;
}

// The selection phase's box (from, to; tool and colour unused) and the paint
// stroke across the document through its middle.
inline const Stroke& selectionBox() {
    static const Stroke box{QStringLiteral("Select Rectangle"), QString(), 0, {0.3, 0.3}, {0.7, 0.7}};
    return box;
}
// Where the selection phase then drags its selection with Shift held: mostly to
// the right, a little down.
inline const QPointF ShiftDragFrom{0.5, 0.5};
inline const QPointF ShiftDragTo{0.65, 0.56};
// The polygon phase's triangle; at the stroke's height it spans 0.4 to 0.6.
inline const std::vector<QPointF>& polygonCorners() {
    static const std::vector<QPointF> corners{{0.3, 0.3}, {0.7, 0.3}, {0.5, 0.7}};
    return corners;
}
// The stroke under the crop and the box the crop tool draws.
inline const Stroke& cropStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#1060d0"), 30, {0.1, 0.2}, {0.9, 0.8}};
    return stroke;
}
inline const Stroke& cropBox() {
    static const Stroke box{QStringLiteral("Crop"), QString(), 0, {0.25, 0.3}, {0.75, 0.8}};
    return box;
}

// The colours phase's strokes: the first in the colour picked in the editor,
// the second in a swatch's; their colours come from the run.
inline const Stroke& editorStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QString(), 30, {0.1, 0.3}, {0.9, 0.3}};
    return stroke;
}
inline const Stroke& swatchStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QString(), 30, {0.1, 0.7}, {0.9, 0.7}};
    return stroke;
}

inline const Stroke& selectedStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#d01010"), 30, {0.1, 0.5}, {0.9, 0.5}};
    return stroke;
}

// The fills phase's closed box (its corners, in order) and the gradient's line
// across the whole document.
inline const std::vector<QPointF>& fillBox() {
    static const std::vector<QPointF> corners{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    return corners;
}
inline const Stroke& gradientLine() {
    static const Stroke line{QStringLiteral("Gradient Fill"), QString(), 0, {0.0, 0.5}, {1.0, 0.5}};
    return line;
}

// The wet paint phase's black bar down the middle and the wet stroke across
// it, from the white left of it to the white right of it.
inline const Stroke& wetBar() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#000000"), 60, {0.5, 0.1}, {0.5, 0.9}};
    return stroke;
}
inline const Stroke& wetStroke() {
    static const Stroke stroke{QStringLiteral("Wet Paint"), QString(), 40, {0.25, 0.5}, {0.75, 0.5}};
    return stroke;
}

// The retouch phase's band across the middle, in a muted blue of middle tone
// that each of the tools changes, and the three tools' strokes down across it.
inline const Stroke& retouchBand() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#4a78a8"), 120, {0.1, 0.5}, {0.9, 0.5}};
    return stroke;
}
inline const std::vector<Stroke>& retouchStrokes() {
    static const std::vector<Stroke> all{
        {QStringLiteral("Dodge"), QString(), 60, {0.3, 0.3}, {0.3, 0.7}},
        {QStringLiteral("Burn"), QString(), 60, {0.5, 0.3}, {0.5, 0.7}},
        {QStringLiteral("Sponge"), QString(), 60, {0.7, 0.3}, {0.7, 0.7}},
    };
    return all;
}
// The composite the retouch phase keeps after the stroke.
inline QString retouchedComposite(const Stroke& stroke) { return "retouched-" + stroke.tool.toLower() + ".png"; }

// The transform phase's stroke: thick, across the document's diagonal.
inline const Stroke& transformedStroke() {
    static const Stroke stroke{QStringLiteral("Paint"), QStringLiteral("#1070d0"), 60, {0.25, 0.3}, {0.75, 0.7}};
    return stroke;
}
// How far the transform phase drags the frame's top-right corner, in view points.
inline constexpr double TransformDragX = -60, TransformDragY = 40;

// How far the move phase drags the selected part, in document pixels, from the document's centre.
inline constexpr int MoveDeltaX = 64, MoveDeltaY = 32;

// Runs the program as the phase in the environment asks; the exit status is
// 0 when every step succeeded.
int drive(int argc, char** argv);

// The adjust phase's run, once the program has started.
bool driveAdjustments(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The features phase's run, once the program has started.
bool driveFeatures(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The balance phase's run, once the program has started.
bool driveColorBalance(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The browser phase's run, once the program has started.
bool driveBrowser(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The versions phase's run, once the program has started.
bool driveVersions(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The cloud phase's run, once the program has started.
bool driveCloudStorage(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The elastify phase's run, once the program has started.
bool driveElastify(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The softStroke phase's run, once the program has started.
bool driveSoftStroke(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The filterCentre phase's run, once the program has started.
bool driveFilterCentre(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The toolPanels phase's run, once the program has started.
bool driveToolPanels(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The layerEffects phase's run, once the program has started.
bool driveLayerEffects(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The fillMenus phase's run, once the program has started.
bool driveFillsFromTheMenus(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The picturePresets phase's run, once the program has started.
bool drivePresetsFromThePicture(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The introduction phase's run, once the program has started.
bool driveIntroduction(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The text phase's run, once the program has started.
bool driveText(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The textStyles phase's run, once the program has started.
bool driveTextStyles(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
// The textTransform phase's run, once the program has started.
bool driveTextTransform(MainWindow& window, MVMainViewController& mainView, const QDir& folder);
bool driveTextFont(MainWindow& window, MVMainViewController& mainView, const QDir& folder);

}  // namespace endtoend
