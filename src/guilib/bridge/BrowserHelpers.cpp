/*
 * Computes an MD5 digest as text; cutting at the first NUL gives the digest a C string would have.
 */
#include "guilib/bridge/BrowserHelpers.h"

#include <QtCore/QCryptographicHash>

namespace VelLox::Gui {

QString md5String(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (const auto nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace VelLox::Gui
