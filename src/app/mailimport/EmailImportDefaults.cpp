#include "app/mailimport/EmailImportDefaults.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Alerts.h"

namespace VelLox::App {

using namespace EmailImportXml;

namespace {
QPointer<Gui::GuiDavClient> s_connection;
bool s_isEditing = false;
} // namespace

std::shared_ptr<EmailImportDefaults> EmailImportDefaults::initWithXMLDocument(Document document)
{
    return std::make_shared<EmailImportDefaults>(std::move(document));
}

EmailImportDefaults::EmailImportDefaults(Document document) : m_document(std::move(document))
{
    Element* top = root();
    if (!top)
        return;
    m_deduplicateRule = attribute(top, "deduplicate");
    m_velloxfolder = attribute(top, "velloxfolder");
    m_subfolder = attribute(top, "subfolder");
    m_schedule = hasAttribute(top, "defaultschedule") ? attribute(top, "defaultschedule") : QStringLiteral("default");
    m_tagName = attribute(top, "defaulttag");
    m_tagValue = attribute(top, "defaulttagvalue");
    for (Element* child : children(top)) {
        const QString kind = name(child);
        if (kind == u"imagerules" || kind == u"wantedproperties")
            continue;
        if (kind == u"attachments") {
            m_attachmentRule = attribute(child, "default");
            for (Element* item : children(child)) {
                if (name(item) != u"item")
                    continue;
                const QString prompt = attribute(item, "prompt");
                if (prompt.isEmpty())
                    NorvikLog(7, "Missing prompt for attachments item");
                else
                    m_attachments.push_back(prompt);
            }
            continue;
        }
        if (kind == u"fields") {
            for (Element* field : children(child)) {
                if (name(field) != u"field")
                    continue;
                const QString fieldName = attribute(field, "name");
                if (fieldName.isEmpty())
                    NorvikLog(7, "Missing name for fields item");
                else
                    m_fields.push_back(fieldName);
            }
            continue;
        }
        if (attribute(child, "key").isEmpty()) {
            NorvikLog(7, "missing element:{}", kind);
            continue;
        }
        if (kind == u"template")
            m_templates.push_back(child);
        else if (kind == u"stdruleset")
            m_stdrulesets.push_back(child);
        else if (kind == u"subfolder")
            m_subfolders.push_back(child);
        else if (kind == u"schedule")
            m_schedules.push_back(child);
        else if (kind == u"stdmailbox")
            m_stdmailboxes.push_back(child);
        else if (kind != u"signature" && kind != u"encryption" && kind != u"function")
            NorvikLog(7, "invalid element:{}", kind);
    }
}

EmailImportDefaults::Element* EmailImportDefaults::root() const
{
    try {
        return m_document ? m_document->documentElement() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void EmailImportDefaults::setRootAttribute(const char* attributeName, const QString& value)
{
    if (Element* top = root())
        m_document->setAttribute(top, attributeName, value.toStdString());
}

void EmailImportDefaults::setTagName(const QString& value)
{
    m_tagName = value;
    setRootAttribute("defaulttag", value);
}

void EmailImportDefaults::setTagValue(const QString& value)
{
    m_tagValue = value;
    setRootAttribute("defaulttagvalue", value);
}

void EmailImportDefaults::setSchedule(const QString& value)
{
    m_schedule = value;
    setRootAttribute("defaultschedule", value);
}

void EmailImportDefaults::setSubfolder(const QString& value)
{
    m_subfolder = value;
    setRootAttribute("subfolder", value);
}

void EmailImportDefaults::setVelloxfolder(const QString& value)
{
    m_velloxfolder = value;
    setRootAttribute("velloxfolder", value);
}

void EmailImportDefaults::setDeduplicateRule(const QString& value)
{
    m_deduplicateRule = value;
    setRootAttribute("deduplicate", value);
}

bool EmailImportDefaults::setAttachmentRule(const QString& value, Platform::Alerts* alerts)
{
    std::vector<Element*> found;
    for (Element* child : children(root()))
        if (name(child) == u"attachments")
            found.push_back(child);
    if (found.size() != 1) {
        if (alerts) {
            Platform::AlertRequest request;
            request.title = QObject::tr("Problem with Settings");
            request.message = QObject::tr("Missing or multiple \"attachments\" elements");
            request.buttons = {QObject::tr("OK")};
            request.objectName = QStringLiteral("attachmentsProblemAlert");
            alerts->run(request);
        }
        return false;
    }
    m_document->setAttribute(found.front(), "default", value.toStdString());
    m_attachmentRule = value;
    return true;
}

void EmailImportDefaults::setConnection(Gui::GuiDavClient* connection)
{
    s_connection = connection;
}

Gui::GuiDavClient* EmailImportDefaults::getConnection()
{
    return s_connection.data();
}

void EmailImportDefaults::setIsEditing(bool editing)
{
    s_isEditing = editing;
}

bool EmailImportDefaults::getIsEditing()
{
    return s_isEditing;
}

void EmailImportDefaults::resetProcessWideState()
{
    s_connection = nullptr;
    s_isEditing = false;
}

std::vector<EmailImportDefaults::Element*> EmailImportDefaults::scheduleItems(const Element* schedule)
{
    std::vector<Element*> items;
    for (Element* item : EmailImportXml::children(schedule))
        if (EmailImportXml::name(item) == u"item")
            items.push_back(item);
    return items;
}

} // namespace VelLox::App
