#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {

// What the tag tables note while one tag list is edited for several documents: the tags whose values
// differ (never written unless changed), the tags the user changed and those the user removed, and how
// that becomes a change set. The sets exist from the first note on.
struct TagChangeNotes
{
    using Names = std::optional<QSet<QString>>;

    static void createSets(Names& changed, Names& deleted);
    static void noteChanged(const QString& tagName, Names& changed, Names& deleted, Names& multiple);
    static void noteDeleted(const QString& tagName, Names& changed, Names& deleted, Names& multiple);
    // One row: set when the value is given and accepted, removed when the user emptied it; for several
    // documents only a changed tag counts, and one without an accepted value is removed.
    static void addRow(Properties::PropPatchProperties& properties, const QString& tagName, const QString& value,
                       bool accepted, const Names& changed, const Names& multiple);
    // After the rows: one document's removed tags are removed.
    static void addDeleted(Properties::PropPatchProperties& properties, const Names& deleted, const Names& multiple);
};

} // namespace VelLox::Gui
