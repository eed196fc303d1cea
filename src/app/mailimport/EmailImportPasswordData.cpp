/*
 * Loads the mail accounts into rows for the passwords dialog and writes changed rows back.
 * readFiles() walks the server's folder tree to learn which account documents exist and who holds
 * them, but parses their content from the local e-mail folder. Each row keeps its parsed document,
 * its server document and its owner, and flushChanges() later uses these to edit the same XML and
 * write it to the same local path. Null strings carry the meaning "attribute absent" from reading
 * through to writing.
 */
#include "app/mailimport/EmailImportPasswordData.h"

#include "app/mailimport/EmailImportPasswords.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "platform/Alerts.h"

#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <map>

// Reading the account documents into the rows of the passwords dialog, and writing the rows back.
namespace VelLox::App {

using namespace EmailImportXml;

namespace {

// An account file is named key plus suffix: chopping the suffix from "work.emailsync.xml" leaves
// the key "work", and flushChanges() appends it again to find the file.
const QString s_suffix = QStringLiteral(".emailsync.xml");

bool isNamed(const Gui::GuiDavObjectPtr& object, const QString& name)
{
    return object->baseName().compare(name, Qt::CaseInsensitive) == 0;
}

// Null when the element lacks the attribute: an absent value, not an empty one.
QString attributeOrNull(const Element* element, const char* name)
{
    // flushChanges() tests user name and password with isNull(), so returning an empty string here
    // would make it add attributes that the file never had.
    return hasAttribute(element, name) ? attribute(element, name) : QString();
}

// The mail server of a row: from the template element, or from the account's own root element.
void takeServerFrom(EmailImportPasswordData& row, const Element* element)
{
    // Sets all four values, with null for those the element lacks, so nothing from an earlier call
    // is left in the row.
    row.setServer(attributeOrNull(element, "server"));
    row.setType(attributeOrNull(element, "type"));
    row.setSecurity(attributeOrNull(element, "security"));
    row.setPort(attributeOrNull(element, "port"));
}

} // namespace

// Returns how many account documents the user already has checked out. It also returns 0 when a
// wait is declined; the row list is then empty, because rows are handed over only at the very end.
int EmailImportPasswords::readFiles()
{
    // Clears what an earlier run left, so the method can be repeated. A folder kept from before
    // would otherwise be read again even if the search below finds none.
    m_readOnly = false;
    m_emailSyncFolder.reset();
    connections().clear();
    const QString user = m_connection->userName();
    const QDir local(localEmailFolder());
    // "No" to one of these waits is seen by the caller, which then opens nothing.
    const auto wait = [this] { return m_connection->nonBlockingWaitAllWithWarnAfter(0); };

    if (const Gui::GuiDavFolderPtr root = m_connection->root()) {
        for (const Gui::GuiDavFolderPtr& config : root->folders()) {
            if (!isNamed(config, QStringLiteral("VelLoxConfig")))
                continue;
            m_connection->requestChildUpdate(config);
            for (const Gui::GuiDavFolderPtr& sync : config->folders()) {
                if (!isNamed(sync, QStringLiteral("Sync")))
                    continue;
                NorvikLog(3, "VelLoxConfig/Sync found");
                // Only requests the listing; the wait after it lets the answer arrive before the
                // subfolders are looked at. The same pairing is needed for the folders further
                // down.
                m_connection->requestChildUpdate(sync);
                if (!wait())
                    return 0;
                for (const Gui::GuiDavFolderPtr& email : sync->folders()) {
                    if (!isNamed(email, QStringLiteral("Email")))
                        continue;
                    NorvikLog(3, "VelLoxConfig/Sync/Email found");
                    m_emailSyncFolder = email;
                    m_connection->requestChildUpdate(email);
                    if (!wait())
                        return 0;
                    m_readOnly = !m_connection->canCheckinObject(email);
                }
            }
        }
    }

    Document systemDocument;
    // Keyed by relative path and filled only at the end of each pass, so a document that is
    // skipped on the way leaves no row behind.
    std::map<QString, EmailImportPasswordDataPtr> stored;
    int checkedOutToUser = 0;
    if (m_emailSyncFolder) {
        for (const Gui::GuiDavDocumentPtr& entry : m_emailSyncFolder->documents()) {
            if (entry->baseName().toLower() != u"emailsync.xml")
                continue;
            QString error;
            // Read before the account folders, because accounts refer to the templates in it. If
            // it cannot be parsed it stays null, and accounts that need a template are marked as
            // not resettable below.
            systemDocument = parseFile(local.filePath(entry->baseName()), &error);
            if (!systemDocument)
                NorvikLog(7, "Unable to read the e-mail import settings {}: {}", entry->baseName(), error);
        }
        const bool admin = m_connection->isAdminUser();
        // An administrator gets the accounts of all users; anyone else gets only the folder that
        // bears their own name, whatever its case.
        for (const Gui::GuiDavFolderPtr& folder : m_emailSyncFolder->folders()) {
            if (!admin && folder->baseName().compare(user, Qt::CaseInsensitive) != 0)
                continue;
            m_readOnly = !m_connection->canCheckinObject(folder);
            NorvikLog(3, "Email found");
            m_connection->requestChildUpdate(folder);
            if (!wait())
                return 0;
            for (const Gui::GuiDavDocumentPtr& child : folder->documents()) {
                const QString name = child->baseName();
                if (!name.endsWith(s_suffix))
                    continue;
                const QString relativePath = folder->baseName() + u'/' + name;
                QString error;
                const Document document = parseFile(local.filePath(relativePath), &error);
                if (!document) {
                    NorvikLog(7, "Unable to read the e-mail account {}: {}", relativePath, error);
                    // One unreadable account is logged and left out, and the others still load.
                    continue;
                }
                auto row = std::make_shared<EmailImportPasswordData>();
                row->setGuiDocument(child);
                // Starts as enabled and resettable with no message; the checks below only take
                // this away.
                row->setIsResetable(true);
                row->setIsEnabled(true);
                row->setMessage(QString(""));
                if (child->isCheckedOut()) {
                    if (child->isCheckedOutToUser(m_connection->userName())) {
                        ++checkedOutToUser;
                    } else {
                        const QString holder = child->checkedOutUser();
                        // While someone else holds the document it cannot be changed here, so the
                        // row is locked and its message names the holder.
                        row->setIsResetable(false);
                        row->setMessage(
                            tr("Checked Out to %1").arg(holder.isEmpty() ? tr("Unknown User!") : holder));
                    }
                }
                row->setKey(name.chopped(s_suffix.size()));
                // With the file "ann/work.emailsync.xml", an administrator sees "ann/work", since
                // several users may have an account "work". The user sees just "work". The plain
                // key is kept apart because the file path is rebuilt from owner and key.
                row->setFullKey(admin ? relativePath.chopped(s_suffix.size()) : row->key());
                row->setOwner(folder->baseName());
                row->setDoc(document);
                const Element* account = document->documentElement();
                // Qualified because the local variable "name" hides the function. A document with
                // another root element is no account and gets no row.
                if (EmailImportXml::name(account) != u"server")
                    continue;
                // The attribute is the reverse of the row's flag: "hold" set to yes means
                // disabled, and without it the row stays enabled.
                if (hasAttribute(account, "hold"))
                    row->setIsEnabled(!boolValue(attribute(account, "hold")));
                row->setUsername(attributeOrNull(account, "user"));
                row->setPassword(attributeOrNull(account, "password"));
                row->setConnectionTemplate(attributeOrNull(account, "template"));
                // An account with a template takes its server data from there, matched by exact
                // key, and not from its own element. If no match is found, the server stays empty
                // and the test below catches it.
                if (hasAttribute(account, "template")) {
                    if (systemDocument)
                        for (const Element* candidate :
                             EmailImportXml::children(systemDocument->documentElement()))
                            if (EmailImportXml::name(candidate) == u"template" &&
                                hasAttribute(candidate, "key") &&
                                attribute(candidate, "key") == row->connectionTemplate())
                                takeServerFrom(*row, candidate);
                    // Checks the flag first, so that the message about another user's checkout is
                    // not replaced by this one.
                    if (row->isResetable() && row->server().isEmpty()) {
                        row->setIsResetable(false);
                        row->setMessage(tr("unable to find template"));
                    }
                } else {
                    takeServerFrom(*row, account);
                }
                stored[relativePath] = row;
            }
        }
    }

    // The map sorts by case, so "Bob/x" comes before "ann/y". The second sort ignores case and
    // puts "ann/y" first; being stable, it keeps the map's order for paths that differ only in
    // case.
    std::vector<std::pair<QString, EmailImportPasswordDataPtr>> ordered(stored.begin(), stored.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [path, row] : ordered)
        connections().push_back(row);

    m_saveButton->setEnabled(!m_readOnly);
    if (m_readOnly)
        alert(tr("You have read only permission.  You will not be able to reset anything!"),
              tr("VelLox Email"));
    return checkedOutToUser;
}

// Returns false at the first file that cannot be written; files written before it stay written.
// The "hold" test looks inverted but is not: hold is the opposite of enabled, so equal values mean
// a difference. An enabled row with hold yes gets "no".
bool EmailImportPasswords::flushChanges()
{
    protectLocalEmailFolder();
    const QDir local(localEmailFolder());
    for (const EmailImportPasswordDataPtr& row : connections()) {
        // A row marked but not checked out (refused, or held by another user) was never edited.
        if (!row->checkedOutThisRun() || !row->doc() || !row->guiDocument() ||
            !row->guiDocument()->isCheckedOutToUser(m_connection->userName()))
            continue;
        Element* account = row->doc()->documentElement();
        if (name(account) != u"server")
            continue;
        // Only what the user changed is written: an account confirmed as it was stays byte for byte.
        const auto update = [&](const char* key, const QString& value) {
            if (!hasAttribute(account, key) || attribute(account, key) != value)
                row->doc()->setAttribute(account, key, value.toStdString());
        };
        // Null with no attribute in the file means there was nothing and still is nothing, so none
        // is added. Null where the attribute exists is written as an empty value.
        if (!row->username().isNull() || hasAttribute(account, "user"))
            update("user", row->username());
        if (!row->password().isNull() || hasAttribute(account, "password"))
            update("password", row->password());
        // A missing "hold" reads as enabled.
        if (row->isEnabled() == boolValue(attribute(account, "hold")))
            update("hold", row->isEnabled() ? QStringLiteral("no") : QStringLiteral("yes"));
        if (!row->docChanged())
            continue;
        // Written for the owner alone: the password is readable with the shared pass phrase.
        QString error;
        // Gives the path that readFiles() parsed, for example "ann/work.emailsync.xml" below the
        // local folder.
        if (!writeAtomically(*row->doc(), local.filePath(row->owner() + u'/' + row->key() + s_suffix),
                             &error)) {
            alert(tr("The account %1 could not be saved:\n\n%2").arg(row->fullKey(), error));
            return false;
        }
    }
    return true;
}

} // namespace VelLox::App
