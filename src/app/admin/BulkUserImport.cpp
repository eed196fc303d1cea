/*
 * Turns the bytes of a comma-separated user list into checked records, builds the user record that
 * one of them sends, and sums up how the requests went. parse yields either records or, after an
 * error on any line, messages and no records. userFor takes a record that parse let through and
 * relies on its checks. The line number given by parse identifies a record, and the summary groups
 * requests by such a number.
 */
#include "app/admin/BulkUserImport.h"

#include <QObject>
#include <QStringDecoder>

#include <array>

namespace VelLox::App {

namespace {

// These values index both columnNames() and the positions found in the header, so the order must
// match the list of names. ColumnCount stays last because it sizes both arrays.
enum Column { UserId, RecordType, Groups, Name, Level, ConnectionType, Password, Email, ColumnCount };

const std::array<QString, ColumnCount>& columnNames()
{
    static const std::array<QString, ColumnCount> names = {
        QStringLiteral("userid"), QStringLiteral("record type"),     QStringLiteral("groups"),
        QStringLiteral("name"),   QStringLiteral("level"),           QStringLiteral("connection type"),
        QStringLiteral("password"), QStringLiteral("email")};
    return names;
}

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The file counts levels from 1 and the user record from 0: "2" becomes 1, while "1" falls through
// to 0.
int levelOf(const QString& text)
{
    if (text == QLatin1String("2"))
        return 1;
    if (text == QLatin1String("3"))
        return 2;
    return 0;
}

// The numbers are the ones fillAuthenticationMethods stores in its pop-up: 1 for Kerberos, 2 for a
// password, 3 for either. Kerberos is the fallback here; parse has already refused other words on
// add and amend lines.
int authenticationOf(const QString& text)
{
    if (same(text, "password"))
        return 2;
    if (same(text, "either"))
        return 3;
    return 1;
}

} // namespace

BulkImportFile BulkImportFile::parse(const QByteArray& bytes, const GroupModel& model, const QString& signedIn)
{
    BulkImportFile file;
    // Reporting does not stop the parse: each caller returns when the whole file is unusable, or
    // goes on to the next line.
    const auto fail = [&file](const QString& message) {
        file.errors << message;
        if (file.error.isEmpty())
            file.error = message;
    };
    // A spreadsheet saved in a Latin-1 or Windows code page would otherwise create logins, names and
    // passwords holding U+FFFD: refuse the file and name the first line that is not UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // Numbered as an editor numbers them: the header is line 1.
        int line = 1;
        // The first decode tells only that something failed, so the raw lines are decoded one by
        // one until the bad one turns up. Cutting at the newline byte cannot split a valid
        // character, as UTF-8 never uses that byte inside one.
        for (const QByteArray& raw : bytes.split('\n')) {
            QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            (void)QString(check.decode(raw));
            if (check.hasError())
                break;
            ++line;
        }
        fail(QObject::tr("The file is not UTF-8 text: line %1 cannot be read").arg(line));
        return file;
    }
    // Spreadsheet exports begin with a byte-order mark and end their lines with CR LF.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A header without a line end gives one line and is refused here. A valid header followed by a
    // line end gives two, the second empty, and passes with no records and no errors.
    if (bytes.isEmpty() || lines.size() < 2) {
        fail(QObject::tr("The file is empty"));
        return file;
    }
    // Every comma separates. Quotes have no special meaning, so a value cannot contain a comma.
    const QStringList header = lines.front().split(QLatin1Char(','));
    if (header.size() < 8) {
        fail(QObject::tr("The file has too few columns"));
        return file;
    }
    // Maps each Column to its index in the header, with -1 for not seen yet, so the file may list
    // its columns in any order.
    std::array<int, ColumnCount> position;
    position.fill(-1);
    for (int i = 0; i < header.size(); ++i) {
        const QString& field = header[i];
        // A heading in brackets marks a column to ignore. It still takes up its index, so the
        // columns after it are read from the right place.
        if (field.startsWith(QLatin1Char('(')))
            continue;
        int found = -1;
        for (int c = 0; c < ColumnCount; ++c)
            if (field.compare(columnNames()[c], Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0) {
            fail(QObject::tr("Unexpected Column:%1").arg(field));
            return file;
        }
        if (position[found] >= 0) {
            fail(QObject::tr("Duplicate Column"));
            return file;
        }
        position[found] = i;
    }
    // One more than the highest index in use. With the eight known columns at 0 to 7 and an
    // ignored one at 8 this is 8, so a line may leave out the ignored last field.
    int needed = 0;
    for (int p : position) {
        if (p < 0) {
            fail(QObject::tr("Missing Column"));
            return file;
        }
        needed = std::max(needed, p + 1);
    }

    // From here on a fault costs only its own line: the checks report it and go on, so one pass
    // lists at most one problem for each line but covers the whole file.
    for (int index = 1; index < lines.size(); ++index) {
        const QString& line = lines[index];
        // Messages name the line as an editor numbers it: the header is line 1.
        const int n = index + 1;
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < needed) {
            fail(QObject::tr("Too few columns in line %1").arg(n));
            continue;
        }
        BulkImportRecord record;
        record.line = n;
        record.userid = fields[position[UserId]];
        const QString type = fields[position[RecordType]];
        record.name = fields[position[Name]];
        record.level = fields[position[Level]];
        record.connectionType = fields[position[ConnectionType]];
        record.password = fields[position[Password]];
        record.email = fields[position[Email]];
        const QString groups = fields[position[Groups]];
        // Splitting an empty string would give a list with one empty name, so the list is left
        // empty instead. "staff+sales" gives two groups.
        if (!groups.isEmpty())
            record.groups = groups.split(QLatin1Char('+'));
        if (record.userid.isEmpty()) {
            fail(QObject::tr("'userid' in line %1 undefined").arg(n));
            continue;
        }
        // Delete and disable are settled before the checks on groups, level and connection type,
        // since such lines may leave those fields empty. They still need the full number of
        // fields.
        if (same(type, "delete")) {
            if (record.userid == signedIn) {
                fail(QObject::tr("You can not delete yourself (%1) in line %2")
                         .arg(record.userid, QString::number(n)));
                continue;
            }
            record.type = BulkImportRecord::Type::Delete;
            ++file.deletes;
            file.records.push_back(record);
            continue;
        }
        if (same(type, "disable")) {
            if (!model.containsUser(record.userid)) {
                fail(QObject::tr("user:%1 in line %2 not found").arg(record.userid, QString::number(n)));
                continue;
            }
            record.type = BulkImportRecord::Type::Disable;
            ++file.disables;
            file.records.push_back(record);
            continue;
        }
        if (groups.isEmpty()) {
            fail(QObject::tr("'groups' in line %1 undefined").arg(n));
            continue;
        }
        QString missing;
        for (const QString& group : record.groups)
            if (missing.isEmpty() && !model.groupFromName(group))
                missing = group;
        if (!missing.isEmpty()) {
            fail(QObject::tr("group:%1 in line %2 not found").arg(missing, QString::number(n)));
            continue;
        }
        if (record.level != QLatin1String("1") && record.level != QLatin1String("2")) {
            fail(QObject::tr("'level' in line %1 not 1 or 2").arg(n));
            continue;
        }
        // "either" needs a password too, as it allows signing in with one. Amend lines pass
        // through the same check, so they must also carry a password for these two types.
        if (same(record.connectionType, "password") || same(record.connectionType, "either")) {
            if (record.password.isEmpty()) {
                fail(QObject::tr("'password' in line %1 undefined").arg(n));
                continue;
            }
        } else if (!same(record.connectionType, "kerberos")) {
            fail(QObject::tr("'connection type' in line %1 must be kerberos, either or password").arg(n));
            continue;
        }
        // Other record types are refused only at this point, so a line with a misspelt type and no
        // groups is reported for its groups.
        if (same(type, "add")) {
            record.type = BulkImportRecord::Type::Add;
            ++file.adds;
        } else if (same(type, "amend")) {
            if (!model.containsUser(record.userid)) {
                fail(QObject::tr("user:%1 in line %2 not found").arg(record.userid, QString::number(n)));
                continue;
            }
            record.type = BulkImportRecord::Type::Amend;
            ++file.amends;
        } else {
            fail(QObject::tr("Invalid 'record type' in line %1").arg(n));
            continue;
        }
        file.records.push_back(record);
    }
    // All or nothing: one bad line empties the list, so an import cannot be carried out in part.
    if (!file.errors.isEmpty())
        file.records.clear();
    return file;
}

GuiUserPtr BulkImportFile::userFor(const BulkImportRecord& record, const GroupModel& model)
{
    auto user = GuiUser::create();
    // The stored values go in first and the file's values over them, so that whatever the file has
    // no column for can survive an amend or a disable. If the model does not hold the user, the
    // fresh record is filled instead.
    const auto current = model.userFromUsername(record.userid);
    if (record.type != BulkImportRecord::Type::Add && current)
        user->updateFrom(*current);
    // A stored record's password field is never sent back: empty leaves the password as it is.
    user->setPassword(QString());
    user->setUsername(record.userid);
    // A "disable" line needs nothing but its userid: sending its other, mostly empty, fields would blank
    // the user's name, e-mail and level and change its sign-in. The stored record goes, only made inactive.
    if (record.type == BulkImportRecord::Type::Disable) {
        user->setInactive(true);
        return user;
    }
    user->setPassword(record.password);
    // A full name is always sent: a line for "anna" with an empty name field gets the full name
    // "anna".
    user->setFullName(record.name.isEmpty() ? record.userid : record.name);
    user->setEmailAddress(record.email);
    user->setLevel(levelOf(record.level));
    user->setAuthentication(authenticationOf(record.connectionType));
    user->setInactive(false);
    user->setSharingEnabled(false);
    user->setRestrictions(QStringLiteral("default"));
    // An amended user keeps two-factor login: the file has no column for it, and turning it off would
    // quietly weaken the sign-in of every user the file names.
    if (record.type == BulkImportRecord::Type::Add) {
        user->setTotpEnabled(false);
        user->setTotpSecret(QString());
    }
    return user;
}

// Looks at nothing but the ended flag, so a skipped request must be marked as ended as well or the
// run never counts as finished. A run with no requests has ended.
bool BulkImportRun::allEnded() const
{
    return std::all_of(requests.begin(), requests.end(), [](const BulkImportRequest& r) { return r.ended; });
}

// A skipped request counts as a failure even though it carries no error text.
bool BulkImportRun::anyFailed() const
{
    return std::any_of(requests.begin(), requests.end(),
                       [](const BulkImportRequest& r) { return r.skipped || !r.error.isEmpty(); });
}

QString BulkImportRun::summary() const
{
    // Counted by record, as the user confirmed them: a record whose groups are joined by a second request
    // is still one record, applied when all of its requests were.
    const auto doing = [](const QString& request) {
        if (request == QLatin1String("createUser"))
            return QObject::tr("adding the user");
        if (request == QLatin1String("modifyUser"))
            return QObject::tr("changing the user");
        if (request == QLatin1String("deleteUser"))
            return QObject::tr("deleting the user");
        return QObject::tr("adding the user to the further groups");
    };
    std::vector<int> records;
    std::vector<int> failedRecords;
    QStringList failed;
    for (const auto& request : requests) {
        if (records.empty() || records.back() != request.line)
            records.push_back(request.line);
        const bool fault = request.skipped || !request.error.isEmpty();
        if (!fault)
            continue;
        if (failedRecords.empty() || failedRecords.back() != request.line)
            failedRecords.push_back(request.line);
        // Separate arguments: a login or a server message holding "%1" stays as written.
        if (request.skipped)
            failed << QObject::tr("Line %1, %2: %3 was not tried, as the user was not created")
                          .arg(QString::number(request.line), request.userid, doing(request.request));
        else
            failed << QObject::tr("Line %1, %2: %3 failed: %4")
                          .arg(QString::number(request.line), request.userid, doing(request.request), request.error);
    }
    const auto total = static_cast<int>(records.size());
    const int applied = total - static_cast<int>(failedRecords.size());
    // The noun follows the total and not the number applied, giving "0 of 1 record applied."
    const QString noun = total == 1 ? QObject::tr("record") : QObject::tr("records");
    QString text = applied == total ? QObject::tr("%1 %2 applied.").arg(QString::number(total), noun)
                                    : QObject::tr("%1 of %2 %3 applied.")
                                          .arg(QString::number(applied), QString::number(total), noun);
    if (!failed.isEmpty())
        text += QLatin1String("\n\n") + QObject::tr("Failed:") + QLatin1Char('\n') + failed.join(QLatin1Char('\n'));
    return text;
}

} // namespace VelLox::App
