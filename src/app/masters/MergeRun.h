#pragma once

#include "app/masters/MergeLanguage.h"
#include "platform/Automation.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace VelLox::App {

// The values and fields of one Create from a Word master: the values dictionary gathered from its
// sources (typed tags, personal values, the folder chain), the master's placeholders expanded, the
// placeholders the user should hear about, and the merge request that fills the copy. Main thread.
class MergeRun
{
public:
    // Tag name ("MERGE:/client") to its display name, the placeholder it fills ("{Client}").
    using MergeTags = QMap<QString, QString>;
    // Name and text of a property or a typed tag, in their order.
    using NamedTexts = QList<QPair<QString, QString>>;
    // The placeholders of a Word file, nothing when it cannot be read.
    using FieldReader = std::function<std::optional<QStringList>(const QString& path)>;

    static const QString s_mergePrefix; // "MERGE:/"
    static const QString s_errorValue;  // "{*** ERROR ***}"

    MergeRun(MergeLanguage& language, MergeTags mergeTags);

    // Sources in falling precedence: an entry already there is never replaced by a later one.
    void addTypedValues(const NamedTexts& typed);
    // The personal values whose names begin "{my" (`mine`), or the others.
    void addPersonalValues(const QMap<QString, QString>& personal, bool mine);
    // One folder's properties; call nearest folder first. A merge property giving its placeholder an empty
    // first value is noted in the folder missing list.
    void addFolderValues(const NamedTexts& properties);
    void removeEmptyValues();

    // Expands every field (and the fields of document snippets they name) into the values. Without a
    // field list (the master was unreadable) nothing is expanded.
    void expandFields(const std::optional<QStringList>& fields, const FieldReader& readFields);

    const MergeValues& values() const { return m_values; }
    // "\n  * {field}" lines.
    const QString& missing() const { return m_missing; }
    // "\n  * {field}: error" lines, one for each field whose script failed (its value is the error value).
    const QString& failed() const { return m_failed; }
    // Placeholder names joined by ", ".
    QString folderMissing() const { return m_folderMissing.join(QStringLiteral(", ")); }

    // The insertions and replacements for the copy, in the order Word was given them.
    Platform::DocxMergeJob mergeJob(const QString& copy) const;

private:
    QString keyForTag(const QString& tagName, bool* known) const;
    void expandOne(const QString& field, bool clearError);
    void addMissing(const QString& line);

    MergeLanguage& m_language;
    MergeTags m_mergeTags;
    MergeValues m_values;
    std::optional<QStringList> m_fields;
    QString m_missing;
    QString m_failed;
    QStringList m_folderMissing;
};

} // namespace VelLox::App
