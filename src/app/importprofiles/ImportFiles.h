#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace VelLox::Platform {
class Workspace;
}

namespace VelLox::App::ImportFiles {

// A leading "~" (alone or before "/") stands for the home folder; a "~" anywhere else is a character of
// the name ("Scans~old").
QString expandHome(const QString& text);
// The backup folder text with the home folder expanded and every "@{date}" replaced by `date` as
// YYYY-MM-DD.
QString backupFolder(const QString& text, const QDate& date);

// A file title split for the rename fields: an extension (with its dot) only when it is 1 to 9 characters
// and leaves a name of at least one character.
struct TitleParts
{
    QString name;
    QString extension;
};
TitleParts splitTitle(const QString& title);

// The order of the file manager: case-insensitive, numbers by value ("scan2" before "scan10").
bool finderLess(const QString& a, const QString& b);

// The paths of the folder's files that are not yet in `known` (compared case-insensitively), in
// finderLess order of their names: no hidden files, no folders, read-only files only when `showReadOnly`.
// A folder that cannot be listed gives none.
QStringList newFiles(const QString& folder, bool showReadOnly, const QStringList& known);

// What a local file was when its upload started; the after-import action runs only while it still is.
struct FileStamp
{
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp& other) const = default;
};

// Moves `from` to the file `to` without ever replacing an existing file: a rename on one file system,
// otherwise a copy to a new file and, once it is complete, removal of the source. False with the reason
// when `to` exists or the move fails; `from` is then still there.
bool moveNoReplace(const QString& from, const QString& to, QString* error);

// The outcome of an after-import action on one local file.
struct ActionResult
{
    bool ok = true;
    // The file left the folder's list (trashed, moved, deleted, or made read-only).
    bool leavesList = false;
    // Title and message of the alert that tells the user what failed; empty when nothing failed.
    QString alertTitle;
    QString alertMessage;
};

// Applies an after-import action (the codes of the profile: -1 none, 1 trash, 2 backup move, 3 read-only,
// 4 delete, anything else nothing) to `file`. `backup` is the backup folder already expanded.
ActionResult applyAction(int action, const QString& file, const QString& backup,
                         Platform::Workspace& workspace);

} // namespace VelLox::App::ImportFiles
