#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace VelLox::App {

// What the import window takes from one profile document's local copy: it reads the document itself and
// never writes it.
struct ImportProfileSettings
{
    // The document parsed and its root is "importprofile"; otherwise the profile step cannot be passed.
    bool usable = false;
    // "Unable to parse xml" or "Invalid root element in xml... expecting importprofile" when not usable.
    QString error;
    // Tooltip of the profile pop-up.
    QString description = QStringLiteral("No description");
    QString localFolder;
    bool showReadOnly = false;
    // The after-import choice; none leaves the pop-up's selection as it is.
    std::optional<int> action;
    std::optional<QString> backupFolder;
    // Only a zoom strictly between 0 and 1.
    std::optional<double> zoom;
    bool hasRules = false;

    static ImportProfileSettings read(const QString& path);
};

// The type of a profile document: the last non-empty "profiletype", "Not Specified" without one; none
// when the document does not parse or has another root.
std::optional<QString> importProfileType(const QString& path);

// The window's reading of "showreadonly": after blanks, a sign and leading zeros, "Y", "y", "T", "t" or a
// digit 1 to 9 is true.
bool readsAsTrue(const QString& text);
// The window's action tag for an "action" text: "ask" and unknown texts move to the Trash (1).
int windowActionFromText(const QString& text);

// The Import menu's levels: one entry per distinct type (types sorted), each split at "/".
QList<QStringList> importMenuPaths(QStringList types);

} // namespace VelLox::App
