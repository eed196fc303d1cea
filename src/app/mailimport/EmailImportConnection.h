#pragma once

#include "app/mailimport/EmailImportXml.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/widgets/NSTableViewExData.h"

#include <QIcon>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// One mailbox of an account or template: a reference to its "mailbox" element.
class EmailImportMailbox
{
public:
    using Element = EmailImportXml::Element;

    static std::shared_ptr<EmailImportMailbox> initWithXMLElement(Element* element, const QString& key);
    EmailImportMailbox(Element* element, QString key) : m_xmlElement(element), m_mailboxName(std::move(key)) {}

    Element* xmlElement() const { return m_xmlElement; }
    const QString& mailboxName() const { return m_mailboxName; }
    // The order of mailbox names without regard to case.
    int compareKeys(const EmailImportMailbox& other) const
    {
        return QString::compare(m_mailboxName, other.m_mailboxName, Qt::CaseInsensitive);
    }

private:
    Element* m_xmlElement;
    QString m_mailboxName;
};

// One entry of the e-mail import window's navigator: an account, a connection template, a standard rule
// set, a heading or a system entry. Holds references into the parsed documents (and keeps the document
// alive), so editing through it edits the document.
class EmailImportConnection
{
public:
    using Element = EmailImportXml::Element;
    // Mailboxes for accounts and templates, rule elements for a rule set.
    using Detail = std::variant<std::shared_ptr<EmailImportMailbox>, Element*>;

    EmailImportConnection();

    // An account from its root element; without an element a bare "connection" heading.
    static std::shared_ptr<EmailImportConnection>
    initWithXMLElement(EmailImportXml::Document document, Element* element, const QString& key);
    static std::shared_ptr<EmailImportConnection>
    initAsTemplate(EmailImportXml::Document document, Element* element, const QString& key);
    static std::shared_ptr<EmailImportConnection>
    initAsStdRule(EmailImportXml::Document document, Element* element, const QString& key);
    static std::shared_ptr<EmailImportConnection> initAsString(const QString& title, const QString& type);

    const QString& connectionType() const { return m_connectionType; }
    const QString& connectionName() const { return m_connectionName; }
    void setConnectionName(const QString& name) { m_connectionName = name; }
    const QString& serverName() const { return m_serverName; }
    void setServerName(const QString& name) { m_serverName = name; }
    const QString& templateName() const { return m_templateName; }
    Element* xmlElement() const { return m_xmlElement; }
    // The document the element lives in (the account's own, or the system document).
    const EmailImportXml::Document& xmlDocument() const { return m_document; }
    const QString& originalXmlString() const { return m_originalXmlString; }
    QString currentXmlString() const;
    const Gui::GuiDavObjectPtr& guiDavObject() const { return m_guiDavObject; }
    void setGuiDavObject(Gui::GuiDavObjectPtr object) { m_guiDavObject = std::move(object); }

    std::vector<Detail>& details() { return m_details; }
    const std::vector<Detail>& details() const { return m_details; }
    std::shared_ptr<EmailImportMailbox> mailboxAt(int index) const;
    Element* ruleAt(int index) const;
    std::vector<std::shared_ptr<Gui::NSTableViewExData>>& tableviewData() { return m_tableviewData; }

    bool canExpand() const { return m_canExpand; }
    void setCanExpand(bool can) { m_canExpand = can; }
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool expanded) { m_isExpanded = expanded; }
    bool canAdd() const { return m_canAdd; }
    void setCanAdd(bool can) { m_canAdd = can; }
    // Never while the entry can add.
    bool canRemove() const { return m_canAdd ? false : m_canRemove; }
    void setCanRemove(bool can) { m_canRemove = can; }
    bool isEnabled() const { return m_isEnabled; }
    bool isDeleting() const { return m_isDeleting; }
    void setIsDeleting(bool deleting) { m_isDeleting = deleting; }
    int displayedAsRow() const { return m_displayedAsRow; }
    void setDisplayedAsRow(int row) { m_displayedAsRow = row; }

    QString imageName() const;
    static QIcon getImage(const QString& name);
    bool canEdit(const Gui::GuiDavClient* connection) const;
    bool isCheckedOutToMe(const Gui::GuiDavClient* connection) const;
    // Whether `object` is checked out to the user of `connection`, named by user name or login.
    static bool isCheckedOutToMe(const Gui::GuiDavObjectPtr& object, const Gui::GuiDavClient* connection);
    static bool canNudge();
    int compareKeys(const EmailImportConnection& other) const;

    // The provider of every row these entries build: the process-wide editing flag and image cache.
    static std::shared_ptr<const Gui::NSTableViewExDataParent> rowProvider();

private:
    static std::shared_ptr<EmailImportConnection> withElement(const QString& type, EmailImportXml::Document document,
                                                              Element* element, const QString& key);
    void readMailboxes();

    QString m_connectionType;
    QString m_connectionName;
    QString m_serverName;
    QString m_templateName;
    EmailImportXml::Document m_document;
    Element* m_xmlElement = nullptr;
    QString m_originalXmlString;
    Gui::GuiDavObjectPtr m_guiDavObject;
    std::vector<Detail> m_details;
    std::vector<std::shared_ptr<Gui::NSTableViewExData>> m_tableviewData;
    bool m_canExpand = false;
    bool m_isExpanded = false;
    bool m_canAdd = false;
    bool m_canRemove = true;
    bool m_isEnabled = false;
    bool m_isDeleting = false;
    int m_displayedAsRow = 0;
};

using EmailImportConnectionPtr = std::shared_ptr<EmailImportConnection>;

} // namespace VelLox::App
