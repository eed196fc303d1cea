#pragma once

#include <QtCore/QString>

namespace VelLox::Platform {
class UserDefaults;
}

namespace VelLox::Gui {

// The settings the user-state classes read, by their keys in the store they are given; a null store
// answers the defaults. They stand until the preference accessors offer the same answers.
namespace UserStatePreferences {

extern const QString monitorOptionKey;       // "MonitorOption"
extern const QString monitorExclusionsKey;   // "MonitorExcludes"
extern const QString recentDocumentsSizeKey; // "RecentDocumentsSize"

int monitorOption(const Platform::UserDefaults* store);
// Names beginning with "~" or ".", names ending ".tmp", and at monitor option 12 the user's exclusion
// patterns; wildcards without regard to case.
bool shouldIgnoreLocalFile(const Platform::UserDefaults* store, const QString& name);
int cleanOrphanedFilesAgeDays(const Platform::UserDefaults* store);
// The folder orphans move to ("$HOME", "$DESKTOP" and "$DOCUMENTS" expanded); empty when none.
QString cleanOrphanedFilesFolder(const Platform::UserDefaults* store);
qint64 qlMaxFileSize(const Platform::UserDefaults* store);
int recentDocumentsSize(const Platform::UserDefaults* store);
int searchResultCount(const Platform::UserDefaults* store);
// The process's download-quota-exceeded state. Any thread.
bool showQuotaExceeded();
void setShowQuotaExceeded(bool shown);

} // namespace UserStatePreferences

} // namespace VelLox::Gui
