#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// Opens pages of the help book shipped with the application (the folder "help": index.html and pgs/).
// Main thread.
class GotoHelpPage
{
public:
    // The page of each window's Help button, relative to the book.
    static constexpr std::string_view ServerConnection = "pgs/topicServerConnection.html";
    static constexpr std::string_view Preferences = "pgs/panelPreferences.html";
    static constexpr std::string_view AddFolder = "pgs/taskAddFolder.html";
    static constexpr std::string_view AddFile = "pgs/taskAddFile.html";
    static constexpr std::string_view VersionHistory = "pgs/panelVersionHistory.html";
    static constexpr std::string_view Permissions = "pgs/topicPermissions.html";
    static constexpr std::string_view UsersAndGroups = "pgs/topicUsersAndGroups.html";
    static constexpr std::string_view AddTag = "pgs/taskAddTag.html";
    static constexpr std::string_view AddTemplate = "pgs/taskAddTemplate.html";
    static constexpr std::string_view TemplateFolderNames = "pgs/topicTemplateFolderNames.html";
    static constexpr std::string_view ImportProfiles = "pgs/topicImportProfiles.html";
    static constexpr std::string_view ShareConfig = "pgs/panelShareConfig.html";
    static constexpr std::string_view EmailConfig = "pgs/panelEmailConfig.html";
    static constexpr std::string_view Notifications = "pgs/topicNotifications.html";
    static constexpr std::string_view EmailPasswordApplication = "pgs/topicEmailPasswordApplication.html";
    static constexpr std::string_view EmailFileBy = "pgs/topicEmailFileBy.html";
    static constexpr std::string_view EmailMailboxPattern = "pgs/topicEmailMailboxPattern.html";
    static constexpr std::string_view EmailImportApplication = "pgs/topicEmailImportApplication.html";

    static constexpr std::array<std::string_view, 18> pages = {
        ServerConnection,
        Preferences,
        AddFolder,
        AddFile,
        VersionHistory,
        Permissions,
        UsersAndGroups,
        AddTag,
        AddTemplate,
        TemplateFolderNames,
        ImportProfiles,
        ShareConfig,
        EmailConfig,
        Notifications,
        EmailPasswordApplication,
        EmailFileBy,
        EmailMailboxPattern,
        EmailImportApplication,
    };

    // Opens the page at `anchor` (empty: its top). 0 on success, else the help viewer's error code;
    // -43 (file not found) without a help book, the first time logged.
    static int withPath(const Platform::Services& services, const QString& path, const QString& anchor);
};

} // namespace VelLox::Gui
