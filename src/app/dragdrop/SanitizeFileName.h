#pragma once

#include <QString>

namespace VelLox::App {

// A file name made from a message subject: trimmed, ":" as "_", no path or shell characters, at most 128
// UTF-16 units, never "." or ".." (which name a folder, not a file), "No Subject" when nothing is left.
QString sanitizeFileName(const QString& text);

} // namespace VelLox::App
