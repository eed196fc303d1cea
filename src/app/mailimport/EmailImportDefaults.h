#pragma once

#include "app/mailimport/EmailImportXml.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::Platform {
class Alerts;
}

namespace VelLox::App {

// The system document "emailsync.xml" read into lists of references to its elements; the setters change
// the document's root, so saving the document saves them.
class EmailImportDefaults
{
public:
    using Element = EmailImportXml::Element;

    // Never fails: a document without the expected content gives empty lists.
    static std::shared_ptr<EmailImportDefaults> initWithXMLDocument(EmailImportXml::Document document);
    explicit EmailImportDefaults(EmailImportXml::Document document);

    const EmailImportXml::Document& xmlDocument() const { return m_document; }
    Element* root() const;

    std::vector<Element*>& templates() { return m_templates; }
    std::vector<Element*>& stdrulesets() { return m_stdrulesets; }
    std::vector<Element*>& schedules() { return m_schedules; }
    // The "item" children of a schedule, the rows of its details: other children are not shown.
    static std::vector<Element*> scheduleItems(const Element* schedule);
    std::vector<Element*>& subfolders() { return m_subfolders; }
    std::vector<Element*>& stdmailboxes() { return m_stdmailboxes; }
    const QStringList& fields() const { return m_fields; }
    const QStringList& attachments() const { return m_attachments; }

    const QString& attachmentRule() const { return m_attachmentRule; }
    const QString& deduplicateRule() const { return m_deduplicateRule; }
    const QString& velloxfolder() const { return m_velloxfolder; }
    const QString& schedule() const { return m_schedule; }
    const QString& subfolder() const { return m_subfolder; }
    const QString& tagName() const { return m_tagName; }
    const QString& tagValue() const { return m_tagValue; }

    void setTagName(const QString& value);
    void setTagValue(const QString& value);
    void setSchedule(const QString& value);
    void setSubfolder(const QString& value);
    void setVelloxfolder(const QString& value);
    void setDeduplicateRule(const QString& value);
    // Needs exactly one "attachments" element; otherwise alerts (when given `alerts`) and changes
    // nothing. Answers whether it was set.
    bool setAttachmentRule(const QString& value, Platform::Alerts* alerts);

    // Process-wide: the connection of the latest e-mail import window and whether it is editing.
    static void setConnection(Gui::GuiDavClient* connection);
    static Gui::GuiDavClient* getConnection();
    static void setIsEditing(bool editing);
    static bool getIsEditing();
    static void resetProcessWideState();

private:
    void setRootAttribute(const char* name, const QString& value);

    EmailImportXml::Document m_document;
    std::vector<Element*> m_templates;
    std::vector<Element*> m_stdrulesets;
    std::vector<Element*> m_schedules;
    std::vector<Element*> m_subfolders;
    std::vector<Element*> m_stdmailboxes;
    QStringList m_fields;
    QStringList m_attachments;
    QString m_attachmentRule;
    QString m_deduplicateRule;
    QString m_velloxfolder;
    QString m_schedule;
    QString m_subfolder;
    QString m_tagName;
    QString m_tagValue;
};

} // namespace VelLox::App
