/*
 * Parses XML bytes into a tree of nodes by recursion, one readElement call per element. The shared
 * reader is the only state, so each call must use up its element's end tag before returning.
 */
#include "app/reports/ReportXml.h"

#include <QXmlStreamReader>

namespace VelLox::App {

namespace {

void readElement(QXmlStreamReader& reader, ReportXmlNode& node)
{
    node.name = reader.name().toString();
    for (const auto& attribute : reader.attributes())
        node.attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
    // Children consume their own end tags, so the first one seen here closes this node. Text
    // gathers in order: "a<b>c</b>d" gives "acd".
    while (reader.readNext() != QXmlStreamReader::Invalid) {
        if (reader.isEndElement())
            return;
        if (reader.isStartElement()) {
            ReportXmlNode child;
            readElement(reader, child);
            node.text += child.text;
            node.children.push_back(std::move(child));
        } else if (reader.isCharacters()) {
            node.text += reader.text();
        }
    }
}

} // namespace

std::optional<ReportXmlNode> parseReportXml(const QByteArray& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    std::optional<ReportXmlNode> root;
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement() && !root) {
            root.emplace();
            readElement(reader, *root);
        }
    }
    // An error after the root began also discards the tree built so far.
    if (reader.hasError() || !root) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QString();
        return std::nullopt;
    }
    return root;
}

} // namespace VelLox::App
