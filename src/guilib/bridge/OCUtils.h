#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace VelLox::Platform {
struct DesktopApplication;
struct Services;
} // namespace VelLox::Platform

namespace VelLox::Gui {

// Small helpers shared by interface files. Unless a comment says otherwise a method may be called on any
// thread, and none throws for a missing file, folder or application.
//
// Strings: NFC is the form for display and comparison. A local path keeps its bytes (QFile::encodeName and
// decodeName): Linux does not normalise file names, so a path is never normalised before it reaches the
// disk.
class OCUtils
{
public:
    // UTF-8 bytes to precomposed text; bytes that are not UTF-8 are read as ISO 8859-1 (logged).
    static QString stringToNSString(std::string_view utf8);
    // Null gives the empty string.
    static std::string stringFromNSString(const QString& text);

    // The user temporary folder joined with "vellox/process_<pid>"; not created. Empty when there is no
    // private user temporary folder.
    static QString getTemporaryFolderName();
    // A new folder (0700) of a unique name inside the user temporary folder; an empty URL (logged) when it
    // cannot be made.
    static QUrl uniqueTemporaryFolderURL();
    // "tmp" in $XDG_CACHE_HOME/VelLox, made owner-only on first use: the system temporary folder is shared
    // by every user, so nothing of ours goes there under a predictable name. Empty when it cannot be made.
    static QString userTemporaryFolder();
    // Adds the folder to the file manager's places: the GTK bookmarks file, and KDE's places file when
    // there is one. A folder already listed is not added again. False when a file could not be written.
    static bool addToPlaces(const QString& folder, const QString& name);

    static QString stripNonAlphanumerics(const QString& text);
    static bool isValidDocumentName(const QString& name);
    // One slash between the two, whether or not the parent ends with one: a folder's path does, and a
    // doubled slash may name another resource on the server.
    static QString joinPath(const QString& parent, const QString& component);
    // The path with its last component made safe: trimmed, control characters as "?", outer blanks as "_".
    static QString normalizePath(const QString& path);
    // Wildcards "*" and "?" only, no escape, case-sensitive.
    static bool isStringLikeString(const QString& text, const QString& pattern);
    static bool isStringCaseInsensitiveLikeString(const QString& text, const QString& pattern);
    // The keys of a template list ("key:pattern,pattern" entries split by line feeds or ";") whose
    // patterns match the name, in list order, repeats included.
    static QStringList matchDocument(const QString& name, const QString& templateList);

    // The application that opens the file by default; none when there is none (or no workspace).
    static std::optional<Platform::DesktopApplication>
    getDefaultApplicationForFile(const Platform::Services& services, const QString& path);
    // 0 when the application started, -1 when none is known or it did not start; none: the default one.
    static int openFile(const Platform::Services& services, const QString& path,
                        const std::optional<Platform::DesktopApplication>& application);
    static int openFileWithDefaultApplication(const Platform::Services& services, const QString& path);
    // Whether a desktop entry with that id ("org.example.Mail", ".desktop" added when missing) is
    // installed in the XDG application folders.
    static bool applescriptSupport(const Platform::Services& services, const QString& applicationId);
    // Blocks until the program ends; its standard output as text (UTF-8, never failing). `arguments`
    // holds at least one element.
    static QString runScript(const Platform::Services& services, const QString& program,
                             const QStringList& arguments);
    static QString runScriptForArgs(const Platform::Services& services, const QStringList& arguments);

    // Deletes every entry below `path` whose path is not a key of `keep` (compared in NFC). Symbolic
    // links are kept or removed as links, never followed.
    static void removeUnfoundFiles(const QSet<QString>& keep, const QString& path);

    static QString urlEncodePath(const QString& path);
    // Server path text, percent-encoded as a URL holds it, decoded once. Text that is not percent-encoded
    // (raw non-ASCII bytes, a "%" without two hex digits) comes back as it stands: never decode a name that
    // is decoded already, nor a local path.
    static QString urlDecodePath(const QString& path);
    // The last `components` components of a percent-encoded server path (all for 0), each decoded once,
    // joined by an arrow; a component that does not decode is left out.
    static QString prettyUrl(const QString& path, int components);
    // The same display form of a path that is not encoded (a local relative path): nothing is decoded.
    static QString prettyPath(const QString& path, int components);
    static QString getShortenedFilename(const QString& name);
    static QString removeSuffix(const QString& suffix, const QString& name);
    // False only for "n", "no", "f", "false" in any case and for "0".
    static bool fuzzyTrue(const QString& text);
    // Puts the folder at the top of the file manager's bookmarks ($XDG_CONFIG_HOME/gtk-3.0/bookmarks)
    // unless it is there already. The icon is not used: the bookmarks file has no place for one.
    // Always true.
    static bool addToPlaces(const QString& path, const QString& name, const QString& iconFile);
    // Whether the report runner "Reporting/vlRunReport.sh" lies beside the executable.
    static bool reportsAreSupported();
};

} // namespace VelLox::Gui
