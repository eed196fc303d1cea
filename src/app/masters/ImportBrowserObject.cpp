/*
 * Derives a file's display title from its path as text, without touching the disk: "/a/b/" gives
 * "b", and "/" stays "/".
 */
#include "app/masters/ImportBrowserObject.h"

namespace VelLox::App {

QString ImportBrowserObject::imageTitle() const
{
    QString path = m_path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

} // namespace VelLox::App
