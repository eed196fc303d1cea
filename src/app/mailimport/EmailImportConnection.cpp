/*
 * Turns the XML elements of accounts, templates and rule sets into navigator entries, and works
 * out an entry's icon and whether the user may edit it. The three XML factories first go through
 * withElement, which stores type, name, document and element and keeps a copy of the element's
 * text, and then read what is specific to their kind. Accounts and templates also run
 * readMailboxes, which fills the detail list and the table rows side by side. Connection and
 * editing state come from EmailImportDefaults at the time of each call, so icons and permissions
 * can change without the entry changing.
 */
#include "app/mailimport/EmailImportConnection.h"

#include "app/mailimport/EmailImportDefaults.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/StatusImageCache.h"

#include <QApplication>
#include <QStyle>

namespace VelLox::App {

using namespace EmailImportXml;

namespace {

// Forwards to static functions and holds no state, so a single instance can serve all rows.
class RowProvider : public Gui::NSTableViewExDataParent
{
public:
    bool canNudge() const override { return EmailImportConnection::canNudge(); }
    QIcon getImage(const QString& name) const override { return EmailImportConnection::getImage(name); }
};

QIcon addTemplateImage()
{
    return QIcon::fromTheme(QStringLiteral("list-add"));
}

QIcon removeTemplateImage()
{
    return QIcon::fromTheme(QStringLiteral("list-remove"));
}

} // namespace

std::shared_ptr<EmailImportMailbox> EmailImportMailbox::initWithXMLElement(Element* element, const QString& key)
{
    return std::make_shared<EmailImportMailbox>(element, key);
}

EmailImportConnection::EmailImportConnection() = default;

std::shared_ptr<const Gui::NSTableViewExDataParent> EmailImportConnection::rowProvider()
{
    // Created on the first call and then shared by later callers.
    static const auto provider = std::make_shared<const RowProvider>();
    return provider;
}

std::shared_ptr<EmailImportConnection> EmailImportConnection::withElement(const QString& type, Document document,
                                                                         Element* element, const QString& key)
{
    auto entry = std::make_shared<EmailImportConnection>();
    entry->m_connectionType = type;
    entry->m_connectionName = key;
    // Without an element the entry keeps only type and name; the document is not stored, and
    // currentXmlString() returns an empty string.
    if (!element)
        return entry;
    entry->m_document = std::move(document);
    entry->m_xmlElement = element;
    // Must follow the two assignments above, because currentXmlString() reads both members and
    // would otherwise record an empty original.
    entry->m_originalXmlString = entry->currentXmlString();
    return entry;
}

std::shared_ptr<EmailImportConnection>
EmailImportConnection::initWithXMLElement(Document document, Element* element, const QString& key)
{
    auto entry = withElement(QStringLiteral("connection"), std::move(document), element, key);
    // A bare heading stops here with m_isEnabled still false, and there is no element to read
    // attributes from.
    if (!element)
        return entry;
    entry->m_serverName = attribute(element, "server");
    entry->m_templateName = attribute(element, "template");
    entry->m_isDeleting = boolValue(attribute(element, "delete"));
    // The attribute has the opposite sense of the member: a true "hold" makes the account
    // disabled.
    entry->m_isEnabled = !boolValue(attribute(element, "hold"));
    entry->readMailboxes();
    return entry;
}

std::shared_ptr<EmailImportConnection>
EmailImportConnection::initAsTemplate(Document document, Element* element, const QString& key)
{
    auto entry = withElement(QStringLiteral("template"), std::move(document), element, key);
    if (!element)
        return entry;
    entry->m_serverName = attribute(element, "server");
    entry->readMailboxes();
    return entry;
}

std::shared_ptr<EmailImportConnection>
EmailImportConnection::initAsStdRule(Document document, Element* element, const QString& key)
{
    auto entry = withElement(QStringLiteral("stdrule"), std::move(document), element, key);
    if (!element)
        return entry;
    // A rule set has no server, so this field carries its description instead.
    entry->m_serverName = attribute(element, "description");
    // These are plain pointers into the document, which m_document keeps alive. No table rows are
    // built for rules.
    for (Element* rule : children(element))
        entry->m_details.emplace_back(rule);
    return entry;
}

std::shared_ptr<EmailImportConnection> EmailImportConnection::initAsString(const QString& title,
                                                                          const QString& type)
{
    auto entry = std::make_shared<EmailImportConnection>();
    entry->m_connectionType = type;
    entry->m_connectionName = title;
    return entry;
}

// Appends without clearing, so a second call on the same entry would duplicate everything. The
// heading takes row 0, which puts the mailbox at detail index 2 in table row 3.
void EmailImportConnection::readMailboxes()
{
    auto heading = Gui::NSTableViewExData::initWithHeading(QObject::tr("Mailbox Folders"), QString(), QString(),
                                                           rowProvider());
    heading->canAdd = true;
    heading->parameterForOnAdd = QStringLiteral("MAILBOX");
    heading->nudgeImage = addTemplateImage();
    m_tableviewData.push_back(heading);
    for (Element* child : children(m_xmlElement)) {
        QString key = attribute(child, "key");
        // Several children without a key all get this same name, so names need not be unique.
        if (key.isEmpty())
            key = QStringLiteral("Default");
        m_details.emplace_back(EmailImportMailbox::initWithXMLElement(child, key));
        auto row = Gui::NSTableViewExData::initWithHeading(key, QStringLiteral("mm_mailfolder"),
                                                           QStringLiteral(" "), rowProvider());
        row->canAdd = false;
        row->canRemove = true;
        row->nudgeImage = removeTemplateImage();
        m_tableviewData.push_back(row);
    }
}

QString EmailImportConnection::currentXmlString() const
{
    // Serialized afresh on each call, so edits made to the element show up here but not in
    // m_originalXmlString.
    return m_document && m_xmlElement ? xmlString(*m_document, m_xmlElement) : QString();
}

// The index counts details, not table rows. Out-of-range indexes and entries that hold a rule give
// null.
std::shared_ptr<EmailImportMailbox> EmailImportConnection::mailboxAt(int index) const
{
    if (index < 0 || std::size_t(index) >= m_details.size())
        return nullptr;
    const auto* mailbox = std::get_if<std::shared_ptr<EmailImportMailbox>>(&m_details[std::size_t(index)]);
    return mailbox ? *mailbox : nullptr;
}

// Counterpart of mailboxAt() for rule sets; a mailbox at that index gives null. The caller does
// not own the returned element.
EmailImportConnection::Element* EmailImportConnection::ruleAt(int index) const
{
    if (index < 0 || std::size_t(index) >= m_details.size())
        return nullptr;
    const auto* rule = std::get_if<Element*>(&m_details[std::size_t(index)]);
    return rule ? *rule : nullptr;
}

QString EmailImportConnection::imageName() const
{
    // Deletion outranks checkout and hold. An account on hold that is checked out to this user
    // gives "mm_account-disabled-chkout", but once marked for deletion it gives
    // "mm_account-deleting".
    if (m_connectionType == u"connection") {
        if (m_isDeleting)
            return QStringLiteral("mm_account-deleting");
        const bool mine = isCheckedOutToMe(EmailImportDefaults::getConnection());
        if (mine)
            return m_isEnabled ? QStringLiteral("mm_account-chkout") : QStringLiteral("mm_account-disabled-chkout");
        return m_isEnabled ? QStringLiteral("mm_account") : QStringLiteral("mm_account-disabled");
    }
    if (m_connectionType == u"stdrule")
        return QStringLiteral("mm_ruleset");
    if (m_connectionType == u"template")
        return QStringLiteral("mm_template");
    return QStringLiteral("mm_setting");
}

QIcon EmailImportConnection::getImage(const QString& imageName)
{
    QIcon image;
    Gui::GuiDavClient* connection = EmailImportDefaults::getConnection();
    // Names arrive without an extension, so "mm_template" is looked up as "mm_template.png".
    if (!imageName.isEmpty() && connection)
        image = connection->imageCache().getCustomImage(imageName + QStringLiteral(".png"),
                                                        QStringLiteral("email.png"));
    // Covers an empty name, a missing connection and a null image from the cache.
    if (image.isNull())
        image = QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView);
    return image;
}

bool EmailImportConnection::isCheckedOutToMe(const Gui::GuiDavClient* connection) const
{
    return isCheckedOutToMe(m_guiDavObject, connection);
}

bool EmailImportConnection::isCheckedOutToMe(const Gui::GuiDavObjectPtr& object, const Gui::GuiDavClient* connection)
{
    if (!object || !connection || !object->isCheckedOut())
        return false;
    // Logins are not case-sensitive on the server.
    return object->isCheckedOutToUser(connection->userName()) || object->isCheckedOutToUser(connection->login());
}

bool EmailImportConnection::canEdit(const Gui::GuiDavClient* connection) const
{
    if (!m_guiDavObject || !connection)
        return false;
    // An existing checkout decides the matter: the holder may edit, others may not. Only an object
    // that is not checked out depends on whether the connection could check it out.
    if (m_guiDavObject->isCheckedOut())
        return isCheckedOutToMe(connection);
    return connection->canCheckoutObject(m_guiDavObject);
}

bool EmailImportConnection::canNudge()
{
    return !EmailImportDefaults::getIsEditing();
}

// Negative, zero or positive as in QString::compare; "Inbox" and "INBOX" give zero, so zero does
// not mean identical names.
int EmailImportConnection::compareKeys(const EmailImportConnection& other) const
{
    return QString::compare(m_connectionName, other.m_connectionName, Qt::CaseInsensitive);
}

} // namespace VelLox::App
