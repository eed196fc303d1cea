#pragma once

#include "app/mailimport/EmailImportXml.h"
#include "guilib/model/GuiDavObject.h"

#include <QString>

#include <memory>

namespace VelLox::App {

// One row of the account passwords dialog: an account document the user may see, what the dialog shows of
// it and whether (and if not, why not) its password may be reset. Text fields that the document lacks stay
// null (an empty cell, an empty test parameter). Main thread.
class EmailImportPasswordData
{
public:
    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled) { m_isEnabled = enabled; }
    bool isResetable() const { return m_isResetable; }
    void setIsResetable(bool resetable) { m_isResetable = resetable; }
    // Only rows marked here are written back.
    bool checkedOutThisRun() const { return m_checkedOutThisRun; }
    void setCheckedOutThisRun(bool marked) { m_checkedOutThisRun = marked; }
    // The window itself checked the document out: Save may undo that check-out, never one the user held.
    bool checkoutMadeThisRun() const { return m_checkoutMadeThisRun; }
    void setCheckoutMadeThisRun(bool made) { m_checkoutMadeThisRun = made; }
    // What OK changed in this run: the check-in says it, and a row nobody changed is not kept checked out.
    enum Change { PasswordChange = 1, EnabledChange = 2, UsernameChange = 4 };
    int changesThisRun() const { return m_changesThisRun; }
    void noteChange(Change change) { m_changesThisRun |= change; }

    const QString& owner() const { return m_owner; }
    void setOwner(const QString& owner) { m_owner = owner; }
    const QString& key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    const QString& connectionTemplate() const { return m_connectionTemplate; }
    void setConnectionTemplate(const QString& name) { m_connectionTemplate = name; }
    const QString& type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    const QString& server() const { return m_server; }
    void setServer(const QString& server) { m_server = server; }
    const QString& security() const { return m_security; }
    void setSecurity(const QString& security) { m_security = security; }
    const QString& port() const { return m_port; }
    void setPort(const QString& port) { m_port = port; }
    const QString& username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    // In stored form: never the clear text.
    const QString& password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }

    // The parsed document, edited in place when the row is written back.
    const EmailImportXml::Document& doc() const { return m_doc; }
    void setDoc(EmailImportXml::Document doc)
    {
        m_doc = std::move(doc);
        m_docAtRead = m_doc ? m_doc->toBytes(XML_Document::Layout::Pretty) : std::string();
    }
    // Whether the document differs from what was read.
    bool docChanged() const { return m_doc && m_doc->toBytes(XML_Document::Layout::Pretty) != m_docAtRead; }
    const Gui::GuiDavDocumentPtr& guiDocument() const { return m_guiDocument; }
    void setGuiDocument(Gui::GuiDavDocumentPtr document) { m_guiDocument = std::move(document); }
    // The Key column: "owner/account" for an administrator, the account alone for anyone else.
    const QString& fullKey() const { return m_fullKey; }
    void setFullKey(const QString& key) { m_fullKey = key; }

private:
    bool m_isEnabled = false;
    bool m_isResetable = false;
    bool m_checkedOutThisRun = false;
    bool m_checkoutMadeThisRun = false;
    int m_changesThisRun = 0;
    QString m_owner;
    QString m_key;
    QString m_connectionTemplate;
    QString m_type;
    QString m_server;
    QString m_security;
    QString m_port;
    QString m_username;
    QString m_password;
    QString m_message;
    EmailImportXml::Document m_doc;
    std::string m_docAtRead;
    Gui::GuiDavDocumentPtr m_guiDocument;
    QString m_fullKey;
};

using EmailImportPasswordDataPtr = std::shared_ptr<EmailImportPasswordData>;

} // namespace VelLox::App
