#pragma once

#include "engine/presets/KivBrushesContainerInterface.h"
#include "engine/properties/KivLibraryPresetContainer.h"
#include "engine/storage/KivStorageManager.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class KivBrushPresetItem;
class KivImage3;
class KivToolInterface;

// The brush library ("Brushes"). Besides what every library does it hands
// brushes to the active tool and remembers them as recent brushes, keeps one
// brush group per kind of tool (parked when a brush tool is put away and
// brought back when that kind of tool comes again), imports ABR and TPL files
// through an installed reader, remembers the pattern settings of the last
// brush given a pattern, keeps big brush thumbnails as PNG files in the caches
// directory and owns the off-screen document brush previews are painted in.
class KivBrushesPresetContainer : public KivLibraryPresetContainer, public KivBrushesContainerInterface {
public:
    // Application setting: tool type name -> id of the brush group last used with that kind of tool.
    static const QString BrushGroupIdentForToolKey;  // "MVSettingBrushGroupIdentForToolKey"
    // Engine setting: the recent brushes, newest first, each in its stored form.
    static const QString RecentBrushesKey;  // "KivSettingRecentBrushesKey"
    static constexpr int kMaxRecentBrushes = 10;

    KivBrushesPresetContainer();

    // Registers the brush item class and the settings' empty defaults, and installs the brush library in
    // the preset manager; the library becomes the brushes' container when it is
    // first made.
    static void registerBrushesLibrary();
    // The installed brush library, made on first use; none when another
    // container stands for the brushes.
    static std::shared_ptr<KivBrushesPresetContainer> shared();

    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString itemName() const override { return QStringLiteral("Brush"); }
    QString importLabel() const override { return QStringLiteral("Import ABR/TPL/Morvessan"); }
    bool canBeSlow() const override { return true; }
    std::optional<QStringList> importDocumentTypes() const override;

    // The default group: the Wet group's brushes; a failed write is reported.
    void createDefaultGroupAtURL(const QUrl& url) override;
    // A file of the library's own extension is read as a group file; a "tpl"
    // file as tool presets and any other as an ABR file, through the installed
    // reader, with three times the file's size freed and a temporary-storage
    // phase open around the reading; its brushes are added to the current group
    // (KivBrushesPresetGroup). A file that gives no brush leaves the group as it
    // was; one that cannot be opened, is empty or that the reader makes nothing
    // of gives the completion an error. Without a reader the file goes to the
    // registered importer of its extension, which reports that none reads it.
    void importWithURL(const QUrl& url, bool append, Completion completion) override;

    // The reader's dictionary of an ABR file's contents or (with `toolPresets`)
    // of a TPL file's ("samples" and "description", or "resources" and
    // "description"), with sample pixels handed to the block as temporary
    // storages; empty when it makes nothing of the contents. The application
    // installs the formats area's readers.
    using BrushFileReader = std::function<QVariantMap(const QByteArray& contents, bool toolPresets,
                                                      const KivStorageManager::TempDataBlock& tempData)>;
    static void setBrushFileReader(BrushFileReader reader);

    // The active tool --------------------------------------------------------------------
    // Gives the active tool a copy of the brush, records the brush as recent and
    // selects it in the current group; the tool's new brush, or none when the
    // tool needs no brush or already holds this very brush.
    std::shared_ptr<KivBrushPresetItem> setBrushInCurrentTool(const std::shared_ptr<KivBrushPresetItem>& brush);
    // The active tool's brush when it needs one, else `recentBrush`.
    std::shared_ptr<KivBrushPresetItem> currentBrush();
    bool canAddCurrent() const override;
    void addCurrent() override;
    void addCurrentAfterSelectedItem() override;
    void overwriteSelected() override;

    // Recent brushes ------------------------------------------------------------------------
    // Stores a copy of the brush first in the list, keeping the ten newest.
    void addRecentBrush(const KivBrushPresetItem& brush);
    // The recent brushes, newest first (entries that cannot be read are left out).
    std::vector<std::shared_ptr<KivBrushPresetItem>> recentBrushes() const;
    // The newest recent brush, or a new circle-tip brush when there is none.
    std::shared_ptr<KivBrushPresetItem> recentBrush() const;

    // Brush groups per kind of tool ----------------------------------------------------------
    // Saves the current group and parks it under the tool's type name; nothing for a tool without a brush.
    void saveGroupForTool(const KivToolInterface& tool);
    // Brings back the group parked for the tool's kind, else the group last used
    // with it, else the built-in group the tool names (the library's "Basic"
    // when it names none); nothing changes when none of them exists or the tool
    // needs no brush.
    void loadGroupForTool(const KivToolInterface& tool, const QString& defaultBuiltinGroupName = {});

    // Pattern settings -----------------------------------------------------------------------
    // {"pattern", "patternScale", "patternOpacity", "patternEachStroke",
    // "patternInvert"} of the last brush given a pattern; empty before one.
    const QVariantMap& storedPatternData() const { return storedPatternData_; }
    void storePatternDataFromBrush(const KivBrushPresetItem& brush) override;

    // Thumbnail cache ------------------------------------------------------------------------
    // "Brush Thumbnails" in the caches directory (made on first use); empty when it cannot be made.
    QUrl brushThumbnailsCacheDirectory();
    // The file "Brush_<name>_<width>x<height>.png" (sizes truncated): the name
    // is the brush's stored identifier when it is only letters, digits and "-",
    // else the hex SHA-1 of it, so no name leaves the cache directory. Empty
    // for a brush without a stored identifier.
    QUrl cacheURLForBrush(const KivBrushPresetItem& brush, CGSize size);
    // The names of the brush's cache files, of every size.
    QStringList cacheAllURLsForBrush(const KivBrushPresetItem& brush);
    QImage cachedThumbnailForBrush(const KivBrushPresetItem& brush, CGSize size) override;
    // Writes the image's PNG atomically under its own size in points.
    void cacheSaveThumbnailForBrush(const KivBrushPresetItem& brush, const QImage& image) override;
    void cacheInvalidateThumbnailForBrush(const KivBrushPresetItem& brush) override;

    // Preview document ------------------------------------------------------------------------
    // The preview document of that size in pixels; the one held is reused while
    // the size stays, and cleaned up when another size is asked for.
    std::shared_ptr<KivImage3> previewImageWithSize(CGSize size);
    // Paints the brush's preview stroke (following the active tool's hard edge)
    // and reads the document back.
    QImage previewImageForBrush(KivBrushPresetItem& brush, CGSize pixelSize) override;

    // Built-in brushes ---------------------------------------------------------------------------
    // Each makes a new brush the caller owns, from a table of settings
    // (KivBrushRecipe); *name* names it. Stamp and pattern arguments name
    // bundle pictures. Wet, smudge and drawing brushes:
    std::shared_ptr<KivBrushPresetItem> wetMixerWithName(const QString& name, bool dynamics);
    std::shared_ptr<KivBrushPresetItem> wetRoughMixerWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetOilGrunge1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetOilPaint2WithWet(bool wet, float size, const QString& name);
    std::shared_ptr<KivBrushPresetItem> oilBristleWithStamp(const QString& stamp, int size, bool squeeze,
                                                            const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetDiffuseWithStamp(const QString& stamp, int size, float scatter,
                                                            const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetCanvasStrokesWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetPerfectColorizerWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> fastSmudgeWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetNoisySmudgeWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetOilWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> smudgeMixerWithStamp(const QString& stamp, int size, const QString& name);
    std::shared_ptr<KivBrushPresetItem> smudgeBristleWithStamp(const QString& stamp, int size, bool squeeze,
                                                               float wetness, const QString& name);
    std::shared_ptr<KivBrushPresetItem> smudgeWaterWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> smudgeDiffuseWithStamp(const QString& stamp, int size, float scatter,
                                                               const QString& name);
    std::shared_ptr<KivBrushPresetItem> smudgeGrainerWithName(const QString& name);
    // Below a wetness of 0.5 the brush is bigger and its wetness follows the speed.
    std::shared_ptr<KivBrushPresetItem> smudgeBrushWithHardness(float hardness, float spacing, float flow,
                                                                float wetness, const QString& name);
    std::shared_ptr<KivBrushPresetItem> legacyMorvessanBrush();
    std::shared_ptr<KivBrushPresetItem> legacyMorvessan2Brush();
    std::shared_ptr<KivBrushPresetItem> calligraphyBrush();
    std::shared_ptr<KivBrushPresetItem> calligraphyArabicBrush();
    // A round brush named "<prefix> <size without its fraction>". With `dynamics`
    // 1 or more the pressure drives opacity (`preferOpacity` 0), flow (1) or both
    // (2); with `dynamics` 1 it drives the size too.
    std::shared_ptr<KivBrushPresetItem> roundBrushWithSize(float size, float maxSize, float hardness, float spacing,
                                                           int preferOpacity, float autoFlow, int dynamics,
                                                           const QString& prefix);
    std::shared_ptr<KivBrushPresetItem> realPencilBrushHB();
    std::shared_ptr<KivBrushPresetItem> realPencilBrush5B();
    std::shared_ptr<KivBrushPresetItem> sharpPencilBrush();
    std::shared_ptr<KivBrushPresetItem> dullPencilBrush();
    std::shared_ptr<KivBrushPresetItem> shadingPencilWithPattern(const QString& pattern, float patternOpacity,
                                                                 const QString& name);
    std::shared_ptr<KivBrushPresetItem> airbrushBrush();
    std::shared_ptr<KivBrushPresetItem> noisyAirbrushBrush();
    std::shared_ptr<KivBrushPresetItem> shadingAirbrushBrush();
    std::shared_ptr<KivBrushPresetItem> shadingWithPattern(const QString& pattern, float patternOpacity,
                                                           const QString& name);
    // A null `stamp` gives a soft round tip.
    std::shared_ptr<KivBrushPresetItem> charcoalWithPattern(const QString& pattern, const QString& stamp,
                                                            const QString& name);
    std::shared_ptr<KivBrushPresetItem> pencilCrayonBrush();
    std::shared_ptr<KivBrushPresetItem> crayonBrush();
    std::shared_ptr<KivBrushPresetItem> inkPenBrush();
    std::shared_ptr<KivBrushPresetItem> sensitiveInkPenBrush();
    std::shared_ptr<KivBrushPresetItem> inkingBrushWithSqueeze(float squeeze, float size, bool dynamics, bool jitter,
                                                               const QString& name);

    // Markers, acrylics and assorted brushes:
    std::shared_ptr<KivBrushPresetItem> coal3BrushWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> neonWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> marker1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> marker2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> marker3WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> marker4WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> marker5WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> specialInkWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> grunge3WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> dots1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> dots2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> splatters2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> watercolorWithName(const QString& name, bool wet);
    std::shared_ptr<KivBrushPresetItem> acryl1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> acryl2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> acryl3WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> acryl4WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> acryl5WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> acryl6WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> stainsWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> flame1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> flame2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> quadsWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> rectsWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> linesWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> cloudsWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> abstract1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> abstract2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> abstract3WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> abstract4WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> strokeWithName(const QString& name);

    // Textured, ink, oil and charcoal brushes:
    // The scale only picks one of two size sets: below 1 the small one, else
    // (not a number too) the large one.
    std::shared_ptr<KivBrushPresetItem> spongeBrushWithScale(float scale, const QString& name);
    std::shared_ptr<KivBrushPresetItem> wetInkPenWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> furBrushWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> grunge1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> grunge2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> grunge4WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> splatters1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> dust1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> paint1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> chalkWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> specksWithStamp(const QString& stamp, float size, const QString& name);
    std::shared_ptr<KivBrushPresetItem> dryInk1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> dryInk2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> dryBrush1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> rakeInk1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> lineInk1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> blottyInk1WithName(const QString& name);
    // Always named "Wet Crayon (Tilt)".
    std::shared_ptr<KivBrushPresetItem> crayon2Brush();
    std::shared_ptr<KivBrushPresetItem> oilPaint1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> oilPaint2WithWet(bool wet, float size, const QString& name);
    std::shared_ptr<KivBrushPresetItem> oilPaint3WithSize(float size, const QString& name);
    std::shared_ptr<KivBrushPresetItem> oilGrunge1WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> oilGrunge2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> leavesWithImage(const QString& image, const QString& name);
    std::shared_ptr<KivBrushPresetItem> pencil2WithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> coal1BrushWithName(const QString& name);
    std::shared_ptr<KivBrushPresetItem> coal2BrushWithName(const QString& name);

    // Built-in brush groups ---------------------------------------------------------------------
    // Each writes a new group file at the URL holding its brushes in their
    // order, through the group's own writer (nothing is read from the URL).
    // False, with the reason in `error`, when the file could not be written: a
    // failed write leaves whatever was at the URL as it was.
    [[nodiscard]] bool createWetGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createSmudgeGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createBasicGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createSketchingGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createMarkersGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createInkingGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createPaintingGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createGrungeGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createDotsAndSpecksGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createAssortedGroupAtURL(const QUrl& url, Error* error = nullptr);
    [[nodiscard]] bool createAllGroupAtURL(const QUrl& url, Error* error = nullptr);

    // The bundle's brush group files, in the order they are written: the file's
    // name without extension ("Wet Painting", "Smudge", "Basic", ...) and the builder.
    struct BuiltinGroup {
        QString fileName;
        bool (KivBrushesPresetContainer::*build)(const QUrl& url, Error* error);
    };
    static const std::vector<BuiltinGroup>& builtinGroups();

    void cleanup() override;

private:
    static std::shared_ptr<KivToolInterface> activeTool();
    static std::shared_ptr<KivBrushPresetItem> copyOfToolBrush();
    static QString cacheName(const QString& storedIdentifier);

    QVariantMap storedPatternData_;
    std::shared_ptr<KivImage3> previewImage_;
    QUrl thumbnailsDirectory_;
};
