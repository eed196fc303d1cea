#pragma once

#include <QString>

namespace VelLox::Platform {
class UserDefaults;
}

namespace VelLox::Gui {

extern const QString VelLoxKey_Logging;
extern const QString VelLoxKey_MasterDocumentTemplates;
extern const QString VelLoxKey_SearchTimeout;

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
};

} // namespace VelLox::Gui
