/*
 * Reads the local copy of a profile document into the values the import window uses, and turns
 * profile types into menu paths. Both readers parse the file afresh through one helper, which
 * reports failure as null, and then walk the root's direct children by element name. The text
 * helpers turn attribute strings into a flag or an action tag. No state is kept between calls, so
 * a changed file is picked up by the next read.
 */
#include "app/importprofiles/ImportProfileSettings.h"

#include "app/importprofiles/ImportProfileData.h"
#include "common/FileName.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <QFile>

#include <algorithm>
#include <memory>

namespace VelLox::App {

namespace {

std::unique_ptr<XML_Document> parse(const QString& path)
{
    auto document = std::make_unique<XML_Document>();
    try {
        // Any std::exception from loading ends here as a null result, so each caller has to test
        // the pointer before asking for the root element.
        document->fromFile(FileName(QFile::encodeName(path).toStdString()));
    } catch (const std::exception&) {
        return nullptr;
    }
    return document;
}

QString firstChildText(const xercesc::DOMElement* element)
{
    return ImportProfileData::elementText(element).value_or(QString());
}

} // namespace

bool readsAsTrue(const QString& text)
{
    // Only the first character after the skipped prefix decides: " -007" stops at 7 and is true,
    // "0.5" stops at the point and is false, and "000" runs out of text and is false.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

int windowActionFromText(const QString& text)
{
    const int action = ImportProfileData::actionFromText(text);
    return action == ImportProfileData::ActionAsk ? ImportProfileData::ActionTrash : action;
}

ImportProfileSettings ImportProfileSettings::read(const QString& path)
{
    ImportProfileSettings settings;
    const auto document = parse(path);
    if (!document) {
        settings.error = QStringLiteral("Unable to parse xml");
        return settings;
    }
    const xercesc::DOMElement* root = document->documentElement();
    settings.usable = XML_Document::qualifiedName(root) == "importprofile";
    if (!settings.usable)
        settings.error = QStringLiteral("Invalid root element in xml... expecting importprofile");
    // The walk also runs under a wrong root, so fields may be filled while usable is false;
    // callers must check usable first. When an element is repeated, the later one overwrites the
    // earlier.
    for (const xercesc::DOMElement* element : XML_Document::childElements(root)) {
        const std::string name = XML_Document::qualifiedName(element);
        if (name == "description") {
            settings.description = firstChildText(element);
        } else if (name == "localfolder") {
            settings.localFolder = firstChildText(element);
            settings.showReadOnly =
                readsAsTrue(QString::fromStdString(XML_Document::attribute(element, "showreadonly")));
        } else if (name == "onimport") {
            // Testing for presence keeps a missing attribute apart from an empty one: missing
            // leaves the optional as it was, while an empty backupfolder still sets it to an empty
            // string.
            if (XML_Document::hasAttribute(element, "action"))
                settings.action =
                    windowActionFromText(QString::fromStdString(XML_Document::attribute(element, "action")));
            if (XML_Document::hasAttribute(element, "backupfolder"))
                settings.backupFolder =
                    QString::fromStdString(XML_Document::attribute(element, "backupfolder"));
        } else if (name == "zoom") {
            const double zoom = ImportProfileData::readDecimal(firstChildText(element));
            // A value out of range leaves the field untouched, so 0.5 followed by 1 stays 0.5.
            if (zoom > 0 && zoom < 1)
                settings.zoom = zoom;
        } else if (name == "rules") {
            settings.hasRules = true;
        }
    }
    return settings;
}

std::optional<QString> importProfileType(const QString& path)
{
    const auto document = parse(path);
    if (!document || XML_Document::qualifiedName(document->documentElement()) != "importprofile")
        return std::nullopt;
    QString type = QStringLiteral("Not Specified");
    for (const xercesc::DOMElement* element : XML_Document::childElements(document->documentElement()))
        if (XML_Document::qualifiedName(element) == "profiletype")
            if (const QString text = firstChildText(element); !text.isEmpty())
                type = text;
    return type;
}

QList<QStringList> importMenuPaths(QStringList types)
{
    std::stable_sort(types.begin(), types.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QList<QStringList> paths;
    QString previous;
    for (const QString& type : types) {
        // The isEmpty test lets an empty first type through, since it would compare equal to the
        // still null previous. The comparison is case-sensitive, unlike the sort, so "Scan" and
        // "scan" both stay.
        if (!paths.isEmpty() && type == previous)
            continue;
        previous = type;
        paths.append(type.split(QLatin1Char('/')));
    }
    return paths;
}

} // namespace VelLox::App
