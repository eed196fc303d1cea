#pragma once

#include <QtCore/QString>

namespace VelLox::App::Test {

// A lookup service's answer as the server sends it: the <data><adfs .../></data> document, escaped, in
// the SOAP reply's <return>.
inline QString lookupAnswer(const QString& adfsAttributes)
{

    QString inner = QStringLiteral("<data><adfs %1/></data>").arg(adfsAttributes);
    inner.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><getinfoResponse "
               "xmlns=\"http://tempuri.org/\"><return>%1</return></getinfoResponse></soap:Body>"
               "</soap:Envelope>")
        .arg(inner);
}

} // namespace VelLox::App::Test
