/*
 * Answers each setting by looking its key up in the given store and falling back to a constant,
 * all through the one helper value(). The file-name check and the orphan folder build on that: the
 * first joins fixed and stored patterns, the second expands a leading placeholder into a real
 * directory. The quota flag is apart from the store, an atomic that lives as long as the process.
 */
#include "guilib/userstate/UserStatePreferences.h"

#include "guilib/bridge/OCUtils.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include <atomic>

namespace VelLox::Gui::UserStatePreferences {

const QString monitorOptionKey = QStringLiteral("MonitorOption");
const QString monitorExclusionsKey = QStringLiteral("MonitorExcludes");
const QString recentDocumentsSizeKey = QStringLiteral("RecentDocumentsSize");

namespace {

constexpr int s_monitorNewFiles = 12;
constexpr qint64 s_defaultQlMaxSize = 100'000'000;
constexpr int s_defaultRecentDocuments = 10;
constexpr int s_defaultSearchResults = 250;
constexpr int s_defaultOrphanAge = -1;

std::atomic<bool> s_showQuotaExceeded{false};

// The fallback covers a missing value only. A stored empty text is valid and wins over the
// default, and stored text that is no number becomes 0 in the callers' toInt().
QVariant value(const Platform::UserDefaults* store, const QString& key, const QVariant& fallback)
{
    const QVariant stored = store ? store->value(key) : QVariant();
    return stored.isValid() ? stored : fallback;
}

} // namespace

int monitorOption(const Platform::UserDefaults* store)
{
    return value(store, monitorOptionKey, s_monitorNewFiles).toInt();
}

bool shouldIgnoreLocalFile(const Platform::UserDefaults* store, const QString& name)
{
    QStringList patterns = {QStringLiteral("~*"), QStringLiteral(".*"), QStringLiteral("*.tmp")};
    // Option 12 is also the default, so this branch runs for a null store too; the exclusions are
    // then empty and add nothing. Stored text "*.bak, ,build*" adds "*.bak" and "build*": pieces
    // are trimmed and blank ones dropped.
    if (monitorOption(store) == s_monitorNewFiles) {
        for (const QString& pattern :
             value(store, monitorExclusionsKey, QString()).toString().split(QLatin1Char(',')))
            if (!pattern.trimmed().isEmpty())
                patterns << pattern.trimmed();
    }
    for (const QString& pattern : patterns)
        if (OCUtils::isStringCaseInsensitiveLikeString(name, pattern))
            return true;
    return false;
}

int cleanOrphanedFilesAgeDays(const Platform::UserDefaults* store)
{
    return value(store, QStringLiteral("cleanOrphansAgeDays"), s_defaultOrphanAge).toInt();
}

QString cleanOrphanedFilesFolder(const Platform::UserDefaults* store)
{
    const QString text =
        value(store, QStringLiteral("cleanOrphansFolder"), QStringLiteral("$DESKTOP/VelLox Cleaned Files"))
            .toString();
    if (text.isEmpty())
        return {};
    if (!text.startsWith(QLatin1Char('$')))
        return QDir::cleanPath(text);
    // The text starts with "$", so there is at least one part and takeFirst() has something to
    // take. "$HOME/a//b/" splits into "$HOME", "a" and "b" and gives "a/b" below the home
    // directory; an unknown first part gives an empty result.
    QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString first = parts.takeFirst();
    QString base;
    if (first == QLatin1String("$HOME"))
        base = QDir::homePath();
    else if (first == QLatin1String("$DESKTOP"))
        base = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else if (first == QLatin1String("$DOCUMENTS"))
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    else
        return {};
    return QDir::cleanPath(base + QLatin1Char('/') + parts.join(QLatin1Char('/')));
}

qint64 qlMaxFileSize(const Platform::UserDefaults* store)
{
    return value(store, QStringLiteral("qlMaxSize"), s_defaultQlMaxSize).toLongLong();
}

int recentDocumentsSize(const Platform::UserDefaults* store)
{
    return value(store, recentDocumentsSizeKey, s_defaultRecentDocuments).toInt();
}

int searchResultCount(const Platform::UserDefaults* store)
{
    return value(store, QStringLiteral("SearchResultCount"), s_defaultSearchResults).toInt();
}

bool showQuotaExceeded()
{
    return s_showQuotaExceeded.load();
}

void setShowQuotaExceeded(bool shown)
{
    s_showQuotaExceeded.store(shown);
}

} // namespace VelLox::Gui::UserStatePreferences
