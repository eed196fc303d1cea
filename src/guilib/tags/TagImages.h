#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

namespace VelLox::Gui {

// The tag tables' and pickers' artwork by name ("remove-row", "metatag_tag", "template_folder2", ...).
QIcon tagImage(const QString& name);
// `normal`, and `selected` on a selected row.
QIcon tagImagePair(const QString& normal, const QString& selected);
// One icon drawn as `normal`, and as `selected` on a selected row.
QIcon iconPair(const QIcon& normal, const QIcon& selected);

} // namespace VelLox::Gui
