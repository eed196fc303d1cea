/*
 * Reads, searches, edits and saves XML documents through XML_Document and the Xerces DOM. The
 * functions that read an element accept null and answer with an empty value, so callers need no
 * test of their own. Element pointers belong to their document and are valid only while it lives;
 * documentWithRoot makes an independent copy, which xmlString uses to serialise a single element.
 * parseFile and writeAtomically report failure by return value, with the reason in an optional
 * string.
 */
#include "app/mailimport/EmailImportXml.h"

#include "app/reports/ReportDefinition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xercesc/dom/DOM.hpp>

namespace VelLox::App::EmailImportXml {

QString attribute(const Element* element, const char* name)
{
    return element ? QString::fromStdString(XML_Document::attribute(element, name)) : QString();
}

bool hasAttribute(const Element* element, const char* name)
{
    return element && XML_Document::hasAttribute(element, name);
}

QString name(const Element* element)
{
    return element ? QString::fromStdString(XML_Document::qualifiedName(element)) : QString();
}

std::vector<Element*> children(const Element* element)
{
    return element ? XML_Document::childElements(element) : std::vector<Element*>{};
}

QString xmlString(const XML_Document& source, const Element* element)
{
    if (!element)
        return {};
    const Document copy = documentWithRoot(source, element);
    return QString::fromStdString(copy->toBytes(XML_Document::Layout::AsRead));
}

bool boolValue(const QString& text)
{
    return reportStringIsTrue(text);
}

Element* elementWithKey(const std::vector<Element*>& elements, const QString& key, Qt::CaseSensitivity sensitivity)
{
    for (Element* element : elements)
        if (attribute(element, "key").compare(key, sensitivity) == 0)
            return element;
    return nullptr;
}

Element* appendElement(XML_Document& document, Element* parent, const char* name,
                       const std::vector<std::pair<const char*, QString>>& attributes)
{
    Element* element = document.createElement("", name);
    for (const auto& [attr, value] : attributes)
        document.setAttribute(element, attr, value.toStdString());
    parent->appendChild(element);
    return element;
}

// The list and the DOM are changed together. Later entries move down by one: after removing index
// 1 of three, the old index 2 is at 1. The element is detached but not released, so its memory
// stays with the document.
bool removeElementAt(std::vector<Element*>& elements, int index)
{
    if (index < 0 || std::size_t(index) >= elements.size())
        return false;
    Element* element = elements[std::size_t(index)];
    elements.erase(elements.begin() + index);
    if (xercesc::DOMNode* parent = element->getParentNode())
        parent->removeChild(element);
    return true;
}

Document parseFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    auto document = std::make_shared<XML_Document>();
    try {
        document->fromBytes(file.readAll().toStdString());
        // Fetched inside the try although the result is not used, so that an exception from this
        // call is also turned into error text.
        document->documentElement();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return nullptr;
    }
    return document;
}

Document documentWithRoot(const XML_Document& source, const Element* element)
{
    auto document = std::make_shared<XML_Document>();
    document->fromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" +
                        XML_Document::qualifiedName(element) + "/>");
    xercesc::DOMElement* placeholder = document->documentElement();
    xercesc::DOMDocument* dom = document->getDomDocument();
    // A DOM node cannot simply be moved between documents, so the new document makes its own copy.
    // The copy replaces the placeholder because a document has just one root element, and the
    // placeholder is released only once detached, as Xerces refuses to release a node that still
    // has a parent.
    xercesc::DOMNode* copy = document->importNode(source, element);
    dom->replaceChild(copy, placeholder);
    placeholder->release();
    return document;
}

namespace {

// Only the owner's read and write bits are looked at: 0600 asks for read and write, 0400 for read
// only, and 0644 comes out the same as 0600.
bool setPermissions(const QString& path, int permissions)
{
    QFile::Permissions perms;
    if (permissions & 0400)
        perms |= QFile::ReadOwner | QFile::ReadUser;
    if (permissions & 0200)
        perms |= QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(path, perms);
    return true;
}

} // namespace

bool writeAtomically(const XML_Document& document, const QString& path, QString* error, int permissions)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    const std::string bytes = document.toBytes(XML_Document::Layout::Pretty);
    // Sizes are compared first, so the old content is read only when the lengths agree. A target
    // that cannot be opened, such as one not there yet, goes on to the write.
    if (QFile same(path); same.open(QIODevice::ReadOnly) && same.size() == qint64(bytes.size()) &&
                          same.readAll() == QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()))) {
        // The copy holds these bytes already: left untouched, its time tells the check-in it did not change.
        same.close();
        return setPermissions(path, permissions);
    }
    // A copy left read-only by an upload is replaced, not written into.
    QSaveFile file(path);
    // With the fallback off, a folder that takes no temporary file makes open fail instead of the
    // target being overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return setPermissions(path, permissions);
}

} // namespace VelLox::App::EmailImportXml
