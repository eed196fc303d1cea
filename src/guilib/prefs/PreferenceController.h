#pragma once

#include <QString>

namespace VelLox::Platform {
class UserDefaults;
}

namespace VelLox::Gui {

extern const QString VelLoxKey_Logging;
extern const QString VelLoxKey_MasterDocumentTemplates;
extern const QString VelLoxKey_SearchTimeout;
extern const QString VelLoxKey_MinColumnWidth;
extern const QString VelLoxKey_ShowDates;
extern const QString VelLoxKey_DetailLinesShown;
extern const QString VelLoxKey_CleanOnUpload;
extern const QString VelLoxKey_CleanOnCheckin;
extern const QString VelLoxKey_CleanOnCancelCheckout;
extern const QString VelLoxKey_CleanOnDisconnect;

// The user's settings, read through class methods at the moment they are asked (any thread).
class PreferenceController
{
public:
    // Registers the defaults in `store` and makes it the store every accessor reads; it must outlive every
    // reader. Null: accessors answer the defaults.
    static void setDefaults(Platform::UserDefaults* store);

    // The lowest interface log level that is written.
    static int logMessagesLevel();
    // Per document extension, the file patterns that mark a master document as a template.
    static QString masterDocumentsWhichAreTemplates();
    // How long a search may wait for the server's reply, in seconds.
    static int searchTimeoutSeconds();
    // What sets the smallest width of content columns: 0 the data, 1 the header title, 2 title and sort
    // indicator.
    static int minColumnWidth();
    // 0: date-times in the display format; otherwise as stored.
    static int showDates();
    // Most lines shown for one value in detail and tag tables.
    static int maxLinesShownInDetails();
    // Delete the local copy after that step: each holds exactly when its stored number is 2.
    static bool cleanOnUpload();
    static bool cleanOnCheckin();
    static bool cleanOnCancelCheckout();
    static bool cleanOnDisconnect();
    // The connected server's local working folder: a value of this process, not a setting. Any thread.
    static QString localPath();
    static void setLocalPath(const QString& path);
    // Whether the download-quota message is showing: a value of this process, not a setting. Any thread.
    static bool showQuotaExceeded();
    static void setShowQuotaExceeded(bool showing);
};

} // namespace VelLox::Gui
