#pragma once

#include <QMap>
#include <QString>

namespace VelLox::Gui {

// The personal merge values: a merge tag's display name to its text, in key order.
using MyValues = QMap<QString, QString>;

// The user's ".Preferences.xml": every "group" element named "mergefields" under the root holds one value per
// child element, its "key" attribute to its text. Other groups and elements belong to others and are kept.
class PersonalValuesFile
{
public:
    static inline const QString fileName = QStringLiteral(".Preferences.xml");

    // Every mergefields group merged, the later entry winning; an absent or unreadable file gives none.
    static MyValues read(const QString& path);
    // Replaces the first mergefields group (or adds one at the end) by `values` and writes the file
    // atomically, making its folder first. A file that is not XML is started afresh. False with `error`
    // set when the file could not be written; the file on disk is then unchanged.
    static bool write(const QString& path, const MyValues& values, QString* error);
};

} // namespace VelLox::Gui
