#pragma once

#include <QString>
#include <QUrl>

namespace VelLox::Gui {

namespace FileManagerVelLoxUtils {

// The first URL in `folder` where nothing exists: the name itself, else "base 1.ext", "base 2.ext", ...
// A dangling symbolic link counts as existing, so a write there never lands elsewhere.
QUrl uniqueFileName(const QString& name, const QUrl& folder);

} // namespace FileManagerVelLoxUtils

} // namespace VelLox::Gui
