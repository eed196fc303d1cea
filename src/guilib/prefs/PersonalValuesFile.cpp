/*
 * Reads and writes the merge values kept in an XML preferences file. Both directions go through
 * parse() and recognise their group with isValuesGroup(). Writing loads the existing document
 * first and exchanges just one group, so whatever else the file holds survives.
 */
#include "guilib/prefs/PersonalValuesFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace VelLox::Gui {

namespace {

const QString groupTag = QStringLiteral("group");
const QString groupName = QStringLiteral("mergefields");

bool isValuesGroup(const QDomElement& element)
{
    return element.tagName() == groupTag && element.attribute(QStringLiteral("name")) == groupName;
}

bool parse(const QString& path, QDomDocument& document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The explicit cast serves whether setContent returns a bool or a result object.
    return static_cast<bool>(document.setContent(&file)) && !document.documentElement().isNull();
}

} // namespace

MyValues PersonalValuesFile::read(const QString& path)
{
    MyValues values;
    QDomDocument document;
    if (!parse(path, document))
        return values;
    for (auto group = document.documentElement().firstChildElement(groupTag); !group.isNull();
         group = group.nextSiblingElement(groupTag)) {
        if (!isValuesGroup(group))
            continue;
        // Child elements count whatever their tag. A repeated key overwrites the earlier text, so
        // the last one in document order stays.
        for (auto item = group.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
            values.insert(item.attribute(QStringLiteral("key")), item.text());
    }
    return values;
}

bool PersonalValuesFile::write(const QString& path, const MyValues& values, QString* error)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDomDocument document;
    if (!parse(path, document)) {
        document = QDomDocument();
        document.setContent(QStringLiteral("<preferences/>"));
    }
    auto root = document.documentElement();
    for (auto group = root.firstChildElement(groupTag); !group.isNull(); group = group.nextSiblingElement(groupTag)) {
        if (isValuesGroup(group)) {
            // Leaving the loop at once matters: a removed node has no next sibling to go on from.
            root.removeChild(group);
            break;
        }
    }
    auto group = document.createElement(groupTag);
    group.setAttribute(QStringLiteral("name"), groupName);
    // QMap iterates in key order, so equal values give the same item order on each write.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        auto item = document.createElement(QStringLiteral("item"));
        item.setAttribute(QStringLiteral("key"), it.key());
        item.appendChild(document.createTextNode(it.value()));
        group.appendChild(item);
    }
    root.appendChild(group);

    QSaveFile file(path);
    // The tests stop at the first failure. Without a successful commit, QSaveFile drops its
    // temporary file and the target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toByteArray(2)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace VelLox::Gui
