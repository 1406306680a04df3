#pragma once

#include "engine/text/KivFontFace.h"
#include "engine/text/KivFontRecord.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The application's one registry of fonts: every typeface of the desktop's
// font families (listed by fontconfig) and of the font files the user imported
// into the user fonts folder, one record each. Answers which families and
// typefaces exist and which typeface is the bold, italic or nearest sister of
// another; imports and deletes user fonts and posts
// "KivFontManagerFontListDidChange" whenever the list changes. Main thread only.
//
// "HelveticaNeue" (family "Helvetica Neue", typeface "Regular"), the program's
// default font, is not a font of this desktop: when the system has no font of
// that name, the manager maps it to DejaVu Sans and counts it as installed, so
// that text naming it opens without a missing-font error and keeps the name.
class KivFontManager : public std::enable_shared_from_this<KivFontManager> {
public:
    using Completion = std::function<void(const Error& error)>;

    struct Sources {
        bool systemFonts = true;        // list the desktop's fonts through fontconfig
        QString usersFontsDirectory;    // empty: the user fonts folder of the documents
        QString sanitizerProgram = QStringLiteral("ots-sanitize");  // checks a font before import
    };

    static const QString FontListDidChangeNotification;  // "KivFontManagerFontListDidChange"
    static const QString ErrorDomain;                    // "KivFontManagerErrorDomain"
    enum ErrorCode { ErrorCodeUnreadableFile = 1, ErrorCodeNotAFont = 2, ErrorCodeUncheckable = 3 };

    explicit KivFontManager(Sources sources);
    KivFontManager(const KivFontManager&) = delete;
    KivFontManager& operator=(const KivFontManager&) = delete;

    // The one manager of the program, created and loaded on first use.
    static std::shared_ptr<KivFontManager> sharedInstance();
    // Installs the shared manager; null makes the next use create a fresh one. For tests.
    static void setSharedInstance(std::shared_ptr<KivFontManager> manager);
    // Whether the shared manager exists (and has read the font list) yet.
    static bool hasSharedInstance();

    // Drops both family lists, reloads every record and posts the notification.
    void refresh();

    const QStringList& sortedFamilyNames();
    const QStringList& usersSortedFamilyNames();

    QList<KivFontRecord> getDictsForFamilyName(const QString& family) const;
    QStringList sortedTypefaceNamesForFamilyName(const QString& family) const;
    // A null typeface means the family's default typeface.
    std::optional<KivFontRecord> getDictForFamilyName(const QString& family, const QString& typeface) const;
    std::optional<KivFontRecord> getDictForPostscriptName(const QString& postscriptName) const;

    bool fontExistsForFamilyName(const QString& family, const QString& typeface) const;
    bool fontExistsForFamilyName(const QString& family) const;
    bool fontExistsForPostscriptName(const QString& postscriptName) const;

    QString postscriptNameForFamilyName(const QString& family, const QString& typeface) const;
    QString defaultTypefaceNameForFamilyName(const QString& family) const;
    QString defaultPostscriptNameForFamilyName(const QString& family) const;
    static QString defaultPostscriptFontName() { return QStringLiteral("HelveticaNeue-Regular"); }
    static QString defaultKivFontName() { return QStringLiteral("HelveticaNeue"); }

    bool boldForFamilyName(const QString& family, const QString& typeface) const;
    bool italicForFamilyName(const QString& family, const QString& typeface) const;
    bool boldSupportedForFamilyName(const QString& family) const;
    bool italicSupportedForFamilyName(const QString& family) const;

    // The italic (or upright) and bold (or non-bold) sisters of a typeface.
    QString typefaceNameForFamilyNameItalic(const QString& family, const QString& typeface, bool italic) const;
    QString typefaceNameForFamilyNameBold(const QString& family, const QString& typeface, bool bold) const;
    QString italicTypefaceNameForFamilyName(const QString& family, const QString& typeface) const;
    QString nonItalicTypefaceNameForFamilyName(const QString& family, const QString& typeface) const;
    QString boldTypefaceNameForFamilyName(const QString& family, const QString& typeface) const;
    QString nonBoldTypefaceNameForFamilyName(const QString& family, const QString& typeface) const;
    // The typeface of `family` nearest to the font `postscriptName`; null when the family has none.
    QString typefaceNameForFamilyNameSimilarToPostscriptName(const QString& family,
                                                              const QString& postscriptName) const;

    QString typefaceNameForFont(const QString& postscriptName) const;
    QStringList fontsUnavailableForFonts(const QStringList& postscriptNames) const;

    // The exact face of a record, from its file and face index, at `pixelSize`;
    // invalid when the name has no record or the file cannot be loaded.
    QRawFont rawFontForPostscriptName(const QString& postscriptName, qreal pixelSize) const;

    static int systemTextAlignmentToKivTextAlignment(int alignment);
    static int kivTextAlignmentToSystemTextAlignment(int alignment);

    static QStringList importDocumentTypes();
    // The file dialog's filter for importing: TrueType and OpenType files.
    static QString importNameFilter();
    static bool isFileSupported(const QUrl& url);
    QList<QUrl> usersFontsURLs() const;
    QString usersFontsDirectory() const;

    bool canDeleteFamily(const QString& family) const;
    void deleteFamily(const QString& family);
    void deleteFontWithPostscriptName(const QString&) {}

    // The manager must be owned by a shared pointer for an import to refresh it.
    // Copies a font file into the user fonts folder after checking it, then
    // refreshes. The completion (may be null) receives an error when nothing
    // could be copied because the source is missing, unreadable or not a sound
    // font, or when the copy fails; a font already known completes quietly.
    void importFromURL(const QUrl& url, Completion completion);

    static QString formatNameForFormat(int format);
    static QString typefaceNameForFullName(const QString& fullName, const QString& familyName);

private:
    void loadAllFonts();
    void loadSystemFaces();
    void loadFonts(const QStringList& families, std::vector<KivFontRecord>& records, QHash<QString, qint64>& ids);
    void addDefaultFontAlias();
    KivFontRecord dictForFontName(const KivFontFace& face, const QString& typefaceName, qint64 uniqId) const;
    void registerUserFile(const QString& path);
    QList<KivFontRecord> recordsOfFamily(const QString& family) const;
    const KivFontRecord* recordFor(const QString& family, const QString& typeface) const;
    QString resolvedPostscriptName(const QString& postscriptName) const;
    enum class Check { Sound, Unsound, NotRun };
    [[nodiscard]] Check sanitizerCheck(const QString& path) const;

    Sources sources_;
    qint64 idCounter_ = 1;
    std::vector<KivFontRecord> records_;
    QHash<QString, qsizetype> recordIndexByPostscriptName_;
    std::optional<QStringList> systemFamilies_;
    std::optional<QStringList> userFamilies_;
    QMap<QString, std::vector<KivFontFace>> systemFaces_;  // by family
    QMap<QString, std::vector<KivFontFace>> userFaces_;    // by family
    bool systemFacesLoaded_ = false;
    QSet<QString> registeredNames_;
    QHash<QString, int> registeredFonts_;     // file → application font id
    QHash<QString, QList<QUrl>> userFiles_;   // family → files
};
