#pragma once

#include "app/admin/GroupModel.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace VelLox::App {

// One record line of a bulk user import file, as checked.
struct BulkImportRecord
{
    enum class Type { Add, Amend, Delete, Disable };
    int line = 0; // as an editor numbers it: the header is line 1
    Type type = Type::Add;
    QString userid;
    QStringList groups;
    QString name;
    QString level;
    QString connectionType;
    QString password;
    QString email;
};

// A whole import file, read and checked before anything is sent.
struct BulkImportFile
{
    std::vector<BulkImportRecord> records;
    // Every problem, in file order; the first also stands alone in `error`.
    QStringList errors;
    QString error;
    int adds = 0;
    int amends = 0;
    int deletes = 0;
    int disables = 0;

    // Reads and checks the text of a file against the window's model; `signedIn` may not be deleted.
    static BulkImportFile parse(const QByteArray& bytes, const GroupModel& model, const QString& signedIn);
    // The user record a non-delete record sends: a new record for "add", the model's current record with
    // the file's values for "amend", the current record made inactive for "disable".
    static GuiUserPtr userFor(const BulkImportRecord& record, const GroupModel& model);
};

// What one request of a running import came to.
struct BulkImportRequest
{
    int line = 0;
    QString userid;
    QString request; // "createUser", "modifyUser", "deleteUser", "modifyUserGroups"
    bool ended = false;
    bool skipped = false;
    QString error;
};

struct BulkImportRun
{
    std::vector<BulkImportRequest> requests;
    bool allEnded() const;
    // The summary shown when the last request has ended.
    QString summary() const;
    bool anyFailed() const;
};

} // namespace VelLox::App
