#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace VelLox::App {

// A read-only element tree of a report definition or a report answer: elements with their attributes and
// text. Comments and processing instructions are dropped.
struct ReportXmlNode
{
    QString name;
    QHash<QString, QString> attributes;
    // The element's own text and that of every element below it, in document order.
    QString text;
    std::vector<ReportXmlNode> children;

    QString attribute(const QString& key) const { return attributes.value(key); }
    bool hasAttribute(const QString& key) const { return attributes.contains(key); }
};

// The root element, or nothing with the parser's reason in `error` (empty when it gives none).
std::optional<ReportXmlNode> parseReportXml(const QByteArray& xml, QString* error = nullptr);

} // namespace VelLox::App
