/*
 * Converts text between UTF-8 bytes and Qt strings, shapes paths and names for display or storage,
 * matches wildcards, and does small jobs on the local system such as temporary folders, folder
 * pruning, opening files and bookmarks. The methods are static and keep no state between calls;
 * what they need from the desktop comes in through the services argument, whose workspace or
 * process member is checked before use. Text made from raw bytes goes through one conversion that
 * ends in NFC, while disk work runs on the encoded bytes of a path. Failures come back as an empty
 * value, false or -1, often with a log line, rather than as an exception.
 */
#include "guilib/bridge/OCUtils.h"

#include "common/System.h"
#include "guilib/bridge/NorvikLog.h"
#include "netlib/URL.h"
#include "platform/Processes.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VelLox::Gui {

namespace {

// A name of exactly 30 units is still shown whole. A longer one becomes 20 + 3 dots + 5 = 28
// units, so the result is shorter than any name that was cut.
constexpr int kShortenAbove = 30;
constexpr int kShortenHead = 20;
constexpr int kShortenTail = 5;
constexpr qsizetype kPreviewBytes = 16;
constexpr mode_t kPrivateFolderMode = 0700;

// The category covers the no-break space and other Unicode blanks as well as the plain one. Tab is
// named apart because Unicode counts it as a control character; line feeds and carriage returns
// are not blanks here.
bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// For text made of blanks alone the first loop runs start up to end, so the second loop does
// nothing and the result is empty.
QString trimWhiteSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start]))
        ++start;
    while (end > start && isWhiteSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The cast to unsigned char keeps bytes from 0x80 up from being formatted as negative numbers.
// Bytes c3 28 give "c3 28".
std::string hexPreview(std::string_view bytes)
{
    std::string preview;
    for (std::size_t i = 0; i < bytes.size() && i < std::size_t(kPreviewBytes); ++i)
        preview += fmt::format("{}{:02x}", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    return preview;
}

// A variable that is set but empty counts as unset, so the folder below the home folder is used in
// both cases.
QString environmentFolder(const char* variable, const char* fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QDir::homePath() + u'/' + QLatin1String(fallbackBelowHome) : value;
}

// Makes the folder when missing and leaves it owner-only; false when it is not a folder of ours.
bool makePrivateFolder(const QByteArray& path)
{
    // An existing entry is no failure yet: the checks below decide whether it can be used.
    if (::mkdir(path.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
        return false;
    // lstat looks at the entry itself, so a symbolic link at this path is refused even when it
    // leads to a folder of the same user.
    struct stat status;
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    // The mask takes in the set-id and sticky bits, so the mode must be exactly 0700. A folder
    // found as 0755 is narrowed by chmod, and the result is false when that fails.
    return (status.st_mode & 07777) == kPrivateFolderMode ||
           ::chmod(path.constData(), kPrivateFolderMode) == 0;
}

// Wildcard match on UTF-16 units, remembering each (text, pattern) position pair it has decided.
class WildcardMatch
{
public:
    // Both positions may stand one past the last unit, hence the + 1 on each size. Text of 3 and
    // pattern of 2 units need 4 * 3 = 12 cells, and the pair (3, 2) lands in the last one, 3 * 3 +
    // 2 = 11.
    WildcardMatch(QStringView text, QStringView pattern)
        : m_text(text), m_pattern(pattern), m_memo(std::size_t((text.size() + 1) * (pattern.size() + 1)), 0)
    {
    }

    // A cell holds 0 for undecided, 1 for a match and 2 for none. Without it a pattern with
    // several "*" would try the same pairs again and again. The reference stays valid through the
    // recursion because the vector is never resized after construction.
    bool matches(qsizetype t, qsizetype p)
    {
        char& memo = m_memo[std::size_t(t * (m_pattern.size() + 1) + p)];
        if (memo == 0)
            memo = decide(t, p) ? 1 : 2;
        return memo == 1;
    }

private:
    // Decides one pair by looking at a single pattern unit and asking matches() for the rest, so
    // that each further pair is remembered too. The order of the tests matters: the later ones
    // read m_pattern[p] and m_text[t] and rely on both having a unit left.
    bool decide(qsizetype t, qsizetype p)
    {
        const qsizetype textLeft = m_text.size() - t;
        const qsizetype patternLeft = m_pattern.size() - p;
        if (patternLeft == 0)
            return textLeft == 0;
        // A "*" at the very end takes whatever is left, including nothing, so "a*" matches "a".
        if (patternLeft == 1 && m_pattern[p] == u'*')
            return true;
        if (textLeft == 0)
            return false;
        // The star first takes no units, then one more on each turn. For "ab" against "a*b" the
        // first try, with i = 1, already matches the "b".
        if (m_pattern[p] == u'*') {
            // The empty rest of the text is never tried: "a**" does not match "a".
            for (qsizetype i = t; i < m_text.size(); ++i) {
                if (matches(i, p + 1))
                    return true;
            }
            return false;
        }
        if (m_pattern[p] == u'?' || m_pattern[p] == m_text[t])
            return matches(t + 1, p + 1);
        return false;
    }

    QStringView m_text;
    QStringView m_pattern;
    std::vector<char> m_memo;
};

// Works on one folder and calls itself for the kept subfolders. A folder missing from the set is
// handed to deleteItem as a whole and its content is never compared, so the set must name the
// parent folders of each kept file too. A folder that cannot be opened is passed over without a
// log line.
void removeUnfoundFilesBelow(const QSet<QString>& normalisedKeep, const QByteArray& folder)
{
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return;
    // The listing is finished and closed before anything is deleted, so deletions cannot disturb
    // readdir and the recursion does not hold one open directory per level.
    std::vector<std::pair<QByteArray, bool>> entries;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat status;
        // lstat: a link to a folder is not a folder here, so nothing behind it is ever reached.
        const bool isFolder = ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
        entries.emplace_back(path, isFolder);
    }
    ::closedir(directory);

    for (const auto& [path, isFolder] : entries) {
        const QString displayPath = QFile::decodeName(path);
        // The decoded, normalised text is used for the comparison and the log only; deletion and
        // recursion use the original bytes, which may be in another normal form on disk.
        if (!normalisedKeep.contains(displayPath.normalized(QString::NormalizationForm_C))) {
            NorvikLog(5, "removingItemAtPath:{}", displayPath);
            // Cleared first so that an old error is not reported as the reason, and saved right
            // after the call because the lstat below may overwrite it.
            errno = 0;
            VelLox::System::deleteItem(VelLox::FileName(path.toStdString()));
            const int error = errno;
            struct stat status;
            // Success is judged by whether the entry is gone, so an entry that had already
            // vanished is not logged as a failure.
            if (::lstat(path.constData(), &status) == 0)
                NorvikLog(9, "OCUtils:removeUnfoundFiles unable to remove {} reason: {}", displayPath,
                          error ? std::strerror(error) : "unknown");
        } else if (isFolder) {
            removeUnfoundFilesBelow(normalisedKeep, path);
        }
    }
}

} // namespace

// The stateless decoder also reports a sequence cut off at the end as an error. The bytes 63 61 66
// e9 are an example: e9 opens a longer sequence that never follows, so the text is read as Latin-1
// and gives "café". That second reading cannot fail, since each byte value is a character there.
QString OCUtils::stringToNSString(std::string_view utf8)
{
    // QString::fromUtf8 never fails (it puts U+FFFD in), so validity is tested first.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The result must be a QString and not auto: decode() does its work only on conversion to a
    // string, and hasError() below would otherwise be asked too early.
    const QString decoded = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (!decoder.hasError())
        return decoded.normalized(QString::NormalizationForm_C);
    NorvikLog(7, "OCUtils: Fallback to ISO Latin1 for string conversion, data length {}, preview: {}",
              utf8.size(), hexPreview(utf8));
    return QString::fromLatin1(utf8.data(), qsizetype(utf8.size())).normalized(QString::NormalizationForm_C);
}

std::string OCUtils::stringFromNSString(const QString& text)
{
    return text.toStdString();
}

// The result of mkpath is not needed, because mkdir fails when the parent is missing and the empty
// string is returned. Only the last folder, "tmp", is forced to owner-only; its parents keep the
// mode they have.
QString OCUtils::userTemporaryFolder()
{
    const QString vellox = environmentFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/VelLox");
    QDir().mkpath(vellox);
    const QString folder = vellox + QStringLiteral("/tmp");
    return makePrivateFolder(QFile::encodeName(folder)) ? folder : QString();
}

// Although the process folder itself is not made, the call creates the user temporary folder as a
// side effect.
QString OCUtils::getTemporaryFolderName()
{
    const QString base = userTemporaryFolder();
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/vellox/process_%1").arg(QCoreApplication::applicationPid());
}

QUrl OCUtils::uniqueTemporaryFolderURL()
{
    const QString base = userTemporaryFolder();
    if (base.isEmpty()) {
        NorvikLog(9, "Can not get temporary folder: {}", QStringLiteral("no private user temporary folder"));
        return {};
    }
    // mkdtemp replaces the six X in place, so the buffer must be writable and holds the real name
    // afterwards.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/folder.XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        NorvikLog(9, "Can not get temporary folder: {}", std::strerror(errno));
        return {};
    }
    return QUrl::fromLocalFile(QFile::decodeName(pattern));
}

// Letters without case, such as Chinese or Arabic ones, are dropped as well, and so are characters
// outside the 16-bit range, because the loop sees their two surrogates one by one. "Plan-1 ä"
// gives "Plan1ä".
QString OCUtils::stripNonAlphanumerics(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Letter_Lowercase || category == QChar::Letter_Uppercase ||
            category == QChar::Letter_Titlecase || category == QChar::Number_DecimalDigit)
            result += c;
    }
    return result;
}

// The test for empty comes first because front() and back() need at least one character. Blanks
// inside the name are allowed.
bool OCUtils::isValidDocumentName(const QString& name)
{
    return !name.isEmpty() && !isWhiteSpace(name.front()) && !isWhiteSpace(name.back()) &&
           !name.contains(u'/') && !name.contains(u'\\');
}

// An empty parent adds no slash, so a relative name does not turn into an absolute path.
QString OCUtils::joinPath(const QString& parent, const QString& component)
{
    if (parent.isEmpty())
        return component;
    return parent.endsWith(u'/') ? parent + component : parent + u'/' + component;
}

// Only the last component is changed. "docs/ a " splits into "docs" and " a ", is trimmed to "a"
// and comes back as "docs/_a_". A component that is empty or blank becomes "_", so "docs/" gives
// "docs/_".
QString OCUtils::normalizePath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/a" the slash is at 0 and the parent must stay "/", as an empty parent would make the
    // result relative.
    const QString parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString last = path.mid(slash + 1);
    QString trimmed = trimWhiteSpace(last);
    if (trimmed.isEmpty())
        return joinPath(parent, QStringLiteral("_"));
    // Runs after trimming, so an outer tab is removed while an inner one, a control character,
    // becomes "?".
    for (QChar& c : trimmed) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    }
    // Returned untouched rather than joined again, because joining would turn "a//b" into "a/b".
    if (trimmed == last)
        return path;
    // Only plain spaces are counted, so an outer tab or no-break space goes without leaving a "_".
    qsizetype leading = 0;
    while (leading < last.size() && last[leading] == u' ')
        ++leading;
    // Counting from the end of the whole path stays inside the last component, since that is known
    // to hold a non-blank character here.
    qsizetype trailing = 0;
    while (trailing < path.size() && path[path.size() - 1 - trailing] == u' ')
        ++trailing;
    return joinPath(parent, QString(leading, u'_') + trimmed + QString(trailing, u'_'));
}

bool OCUtils::isStringLikeString(const QString& text, const QString& pattern)
{
    return WildcardMatch(text, pattern).matches(0, 0);
}

// Both sides are lowercased as whole strings, which leaves the wildcards as they are.
bool OCUtils::isStringCaseInsensitiveLikeString(const QString& text, const QString& pattern)
{
    return isStringLikeString(text.toLower(), pattern.toLower());
}

// With "Mail:*.eml,*.msg;Doc:*.txt" the name "a.MSG" fails "*.eml", matches "*.msg" and gives
// "Mail". A key is added once for each of its patterns that matches.
QStringList OCUtils::matchDocument(const QString& name, const QString& templateList)
{
    QStringList keys;
    QString entries = templateList;
    entries.replace(u'\n', u';');
    for (const QString& entry : entries.split(u';')) {
        // Entries without exactly one colon are skipped, which also drops blank lines. The entry
        // is trimmed at its ends only, so a blank before the colon stays part of the key.
        const QStringList parts = trimWhiteSpace(entry).split(u':');
        if (parts.size() != 2)
            continue;
        for (const QString& pattern : parts[1].split(u',')) {
            if (isStringCaseInsensitiveLikeString(name, trimWhiteSpace(pattern)))
                keys.append(parts[0]);
        }
    }
    return keys;
}

std::optional<Platform::DesktopApplication>
OCUtils::getDefaultApplicationForFile(const Platform::Services& services, const QString& path)
{
    if (!services.workspace)
        return std::nullopt;
    return services.workspace->defaultApplication(path);
}

int OCUtils::openFile(const Platform::Services& services, const QString& path,
                      const std::optional<Platform::DesktopApplication>& application)
{
    // A given application wins and the default is not looked up.
    const std::optional<Platform::DesktopApplication> chosen =
        application ? application : getDefaultApplicationForFile(services, path);
    if (!chosen)
        return -1;
    // An application that did not start is a failure: the caller shows its choices instead.
    if (!services.workspace || !services.workspace->openFileWith(path, *chosen))
        return -1;
    return 0;
}

// The application is looked up here so that its id can be logged, then passed on so that openFile
// does not ask again.
int OCUtils::openFileWithDefaultApplication(const Platform::Services& services, const QString& path)
{
    const std::optional<Platform::DesktopApplication> application =
        getDefaultApplicationForFile(services, path);
    if (!application)
        return -1;
    NorvikLog(3, "openFileWithDefaultApplication url={}, app={}", QUrl::fromLocalFile(path).toString(),
              application->id);
    return openFile(services, path, application);
}

bool OCUtils::applescriptSupport(const Platform::Services& services, const QString& applicationId)
{
    if (!services.workspace)
        return false;
    const QString suffix = QStringLiteral(".desktop");
    return services.workspace->hasApplication(applicationId.endsWith(suffix) ? applicationId
                                                                             : applicationId + suffix);
}

// The output is returned whatever the exit code was; a failure shows only in the log, where the
// level rises from 3 to 7. Without a process service nothing runs and the result is empty, which a
// caller cannot tell from a program that printed nothing.
QString OCUtils::runScript(const Platform::Services& services, const QString& program,
                           const QStringList& arguments)
{
    if (!services.processes)
        return {};
    Platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    const Platform::ProcessResult result = services.processes->run(request);
    const LogLevel level = result.succeeded() ? 3 : 7;
    NorvikLog(level, "script for args(0):{} exitcode={}", arguments.value(0), result.exitCode);
    if (arguments.size() > 1)
        NorvikLog(level, "          args(1):{}", arguments[1]);
    return QString::fromUtf8(result.output);
}

// The shell takes the first argument as the script file, unless it is an option such as "-c".
QString OCUtils::runScriptForArgs(const Platform::Services& services, const QStringList& arguments)
{
    return runScript(services, QStringLiteral("/bin/sh"), arguments);
}

void OCUtils::removeUnfoundFiles(const QSet<QString>& keep, const QString& path)
{
    QSet<QString> normalisedKeep;
    for (const QString& key : keep)
        normalisedKeep.insert(key.normalized(QString::NormalizationForm_C));
    // A trailing "/" would give listed paths a "//" that no key has, and everything would go.
    QString folder = path;
    // The size test keeps "/" itself from being cut down to an empty path.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    removeUnfoundFilesBelow(normalisedKeep, QFile::encodeName(folder));
}

QString OCUtils::urlEncodePath(const QString& path)
{
    return stringToNSString(VelLox::Net::urlPathEncode(path.toStdString()));
}

// A failed decode is logged and the input returned unchanged, so callers need no handler of their
// own.
QString OCUtils::urlDecodePath(const QString& path)
{
    try {
        return stringToNSString(VelLox::Net::urlPathComponentDecode(path.toStdString()));
    } catch (const std::exception& e) {
        NorvikLog(7, "OCUtils: not percent-encoded, shown as it stands: {} ({})", path.toStdString(),
                  e.what());
        return path;
    }
}

namespace {

// The display form of a path: its last `components` components, blanks kept together, joined by an
// arrow. `decode` says whether the components are percent-encoded server text.
QString displayPath(const QString& path, int components, bool decode)
{
    // Outer slashes go first, since splitting "/a/b/" as it stands would give empty components at
    // both ends.
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path[start] == u'/')
        ++start;
    while (end > start && path[end - 1] == u'/')
        --end;
    // The cut is made before decoding, so a component left out below still counts towards the
    // limit. "a/b/c" with 2 keeps the parts from index 1, "b" and "c".
    QStringList parts = path.mid(start, end - start).split(u'/');
    if (components > 0 && components < parts.size())
        parts = parts.mid(parts.size() - components);
    QStringList shown;
    for (const QString& part : parts) {
        QString text = part;
        if (decode) {
            try {
                text = OCUtils::stringToNSString(VelLox::Net::urlPathComponentDecode(part.toStdString()));
            } catch (const std::exception&) {
                // A component that does not decode is left out of the display form.
                continue;
            }
        }
        // Done after decoding so that a blank written as "%20" is covered too. The separator has a
        // no-break space before the arrow and a plain one after it, so a line may wrap only behind
        // an arrow.
        shown.append(text.replace(u' ', QChar(0x00A0)));
    }
    return shown.join(QStringLiteral("\u00A0\u2192 "));
}

} // namespace

QString OCUtils::prettyUrl(const QString& path, int components)
{
    return displayPath(path, components, true);
}

// A local name that really contains "%20" must be shown that way, so this form does not decode.
QString OCUtils::prettyPath(const QString& path, int components)
{
    return displayPath(path, components, false);
}

// The end is kept as well as the start so that a short extension such as ".pdf" stays visible.
QString OCUtils::getShortenedFilename(const QString& name)
{
    if (name.size() <= kShortenAbove)
        return name;
    return name.left(kShortenHead) + QStringLiteral("...") + name.right(kShortenTail);
}

// The comparison is case-sensitive, and the suffix is removed once even if the name repeats it.
QString OCUtils::removeSuffix(const QString& suffix, const QString& name)
{
    return name.endsWith(suffix) ? name.chopped(suffix.size()) : name;
}

// Anything not listed counts as true, including the empty string.
bool OCUtils::fuzzyTrue(const QString& text)
{
    const QString lower = text.toLower();
    return !(lower == u"n" || lower == u"no" || lower == u"f" || lower == u"false" || text == u"0");
}

bool OCUtils::addToPlaces(const QString& path, const QString& name, [[maybe_unused]] const QString& iconFile)
{
    const QString folder = environmentFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/gtk-3.0");
    const QString bookmarks = folder + QStringLiteral("/bookmarks");
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    QByteArray existing;
    QFile current(bookmarks);
    if (current.open(QIODevice::ReadOnly))
        existing = current.readAll();
    for (const QByteArray& line : existing.split('\n')) {
        if (line == uri || line.startsWith(uri + ' '))
            return true;
    }
    // Each bookmark is one line, so a line feed in the name would break it into two entries.
    QByteArray line = uri;
    if (!name.isEmpty())
        line += ' ' + name.toUtf8().replace('\n', ' ');
    QDir().mkpath(folder);
    // The new content replaces the file only at commit, so a write that fails halfway leaves the
    // old bookmarks in place.
    QSaveFile file(bookmarks);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(line + '\n' + existing);
        file.commit();
    }
    return true;
}

bool OCUtils::reportsAreSupported()
{
    return QFileInfo::exists(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/Reporting/vlRunReport.sh"));
}

} // namespace VelLox::Gui
