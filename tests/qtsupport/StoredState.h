#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>
#include <string>

namespace VelLox::Test {

// What the emulator has stored for an object ("/Home/alice/a.txt"), read from its state file, which it
// writes before each reply.
inline QJsonObject storedObject(const std::filesystem::path& repository, const std::string& path)
{
    QFile file(QString::fromStdString((repository / "state.json").string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString key = QString::fromStdString(path.starts_with('/') ? path.substr(1) : path);
    return QJsonDocument::fromJson(file.readAll()).object().value("objects").toObject().value(key).toObject();
}

// The text of every value stored under a property ("{VELLOX:}Keywords"), in stored order.
inline QStringList storedValues(const std::filesystem::path& repository, const std::string& path,
                                const QString& name)
{
    const QJsonValue stored = storedObject(repository, path).value("props").toObject().value(name);
    QJsonArray elements;
    if (stored.isArray())
        elements = stored.toArray();
    else if (stored.isString())
        elements.append(stored);
    QStringList texts;
    static const QRegularExpression text(QStringLiteral(">([^<]*)<"));
    for (const QJsonValue& element : elements) {
        const auto match = text.match(element.toString());
        texts << (match.hasMatch() ? match.captured(1) : QString());
    }
    return texts;
}

// The comment of the object's newest version; null when it has none.
inline QString newestVersionComment(const std::filesystem::path& repository, const std::string& path)
{
    const QJsonArray versions = storedObject(repository, path).value("versions").toArray();
    if (versions.isEmpty())
        return {};
    return versions.last().toObject().value("comment").toString(QStringLiteral(""));
}

} // namespace VelLox::Test
