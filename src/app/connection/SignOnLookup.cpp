/*
 * Builds the requests of a single sign-on login and reads what comes back. The functions keep no
 * state between calls and do no network work: the caller posts the body from soapBody to the
 * address from lookupUrl and hands the reply to readAnswer. The provider address comes from
 * adfsAddress or oktaAddress. During the navigation isRedirect recognises the way back and
 * codeFromRedirect takes the code out of it. The redirect address and, for OKTA, the state given
 * to the last two must be those the provider address was built with.
 */
#include "app/connection/SignOnLookup.h"

#include "guilib/bridge/OCUtils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace VelLox::App {

namespace {

constexpr qsizetype s_detailBytes = 1000;

// The text of the first element of that local name, or nothing.
std::optional<QString> firstElementText(const QString& xml, QStringView name)
{
    QXmlStreamReader reader(xml);
    // Malformed XML also makes atEnd() true, so a reply that is not XML ends the loop and yields
    // nothing.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return std::nullopt;
}

} // namespace

const QString& SignOnLookup::serviceNamespace()
{
    static const QString uri = QStringLiteral("http://tempuri.org/");
    return uri;
}

QByteArray SignOnLookup::soapBody(const QString& call, const QString& login)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    // Namespaces written before the first start element are declared on that element, here the
    // Envelope.
    writer.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    writer.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    writer.writeNamespace(soap, QStringLiteral("soap"));
    writer.writeStartElement(soap, QStringLiteral("Envelope"));
    writer.writeStartElement(soap, QStringLiteral("Body"));
    // As the default namespace, it lets the call and its username element go out without a prefix.
    writer.writeDefaultNamespace(serviceNamespace());
    writer.writeStartElement(serviceNamespace(), call);
    writer.writeTextElement(serviceNamespace(), QStringLiteral("username"), login);
    // Closes every element still open, from the call out to the Envelope.
    writer.writeEndDocument();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
}

QUrl SignOnLookup::lookupUrl(bool okta, bool secure, const QString& host, std::optional<int> port)
{
    QUrl url;
    url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    if (port)
        url.setPort(*port);
    url.setPath(QStringLiteral("/velloxWS/%1_webservice.php").arg(okta ? "OKTA" : "ADFS"));
    return url;
}

std::optional<QMap<QString, QString>> SignOnLookup::readAnswer(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end of the data count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(data);
    if (utf8.hasError())
        return std::nullopt;
    // An XML declaration is legal only at the very start of a document, so whatever precedes it is
    // cut off. A text without a declaration gives -1 and stays as it is.
    if (const auto start = text.indexOf(QStringLiteral("<?xml")); start > 0)
        text = text.mid(start);
    const auto inner = firstElementText(text, u"return");
    if (!inner)
        return std::nullopt;
    // Reading the element text has already turned the escapes back into markup, so the inner
    // document needs a parser of its own.
    QXmlStreamReader reader(*inner);
    bool inData = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"data")
            inData = true;
        if (inData && reader.isStartElement() && reader.name() == u"adfs") {
            QMap<QString, QString> attributes;
            for (const auto& attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            return attributes;
        }
    }
    return std::nullopt;
}

QString SignOnLookup::answerText(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    // The cut may split a multi-byte character; fromUtf8 puts replacement characters where it
    // cannot decode.
    return QString::fromUtf8(data.left(s_detailBytes));
}

QUrl SignOnLookup::adfsAddress(const QString& authority, const QString& clientId, const QString& resource,
                               const QString& redirectUri)
{
    // All four values go into one arg() call: with chained calls, an encoded "%2F" in an earlier
    // value would be taken for the place marker %2.
    return QUrl(
        QStringLiteral("%1/oauth2/authorize?response_type=code&client_id=%2&resource=%3&redirect_uri=%4"
                       "&prompt=logout")
            .arg(authority, clientId, Gui::OCUtils::urlEncodePath(resource),
                 Gui::OCUtils::urlEncodePath(redirectUri)));
}

QUrl SignOnLookup::oktaAddress(const QString& authority, const QString& clientId, const QString& login,
                               const QString& redirectUri, const QString& state)
{
    QString address = authority + QStringLiteral("?client_id=") + clientId;
    if (login.contains(u'@'))
        address += QStringLiteral("&login_hint=") + login;
    address += QStringLiteral("&response_type=code&scope=openid&redirect_uri=") +
               Gui::OCUtils::urlEncodePath(redirectUri) + QStringLiteral("&state=") + state;
    return QUrl(address);
}

bool SignOnLookup::isRedirect(const QUrl& url, const QString& redirectUri)
{
    const QUrl wanted(redirectUri);
    if (!wanted.isValid() || wanted.isEmpty())
        return false;
    const auto defaultPort = [](const QUrl& u) {
        return u.port(u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    // The path is compared with case. The query is left out because it carries the code and
    // differs at each login.
    return url.scheme().compare(wanted.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(wanted.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(wanted) && url.path() == wanted.path();
}

QString SignOnLookup::codeFromRedirect(const QUrl& url, bool okta, const QString& state)
{
    // The code stays percent-encoded as it arrived. For a query of code=abc&state=xyz, ADFS gives
    // "abc" and OKTA gives "OKTA&abc&state=xyz".
    const QString address = url.toString(QUrl::FullyEncoded);
    const auto at = address.indexOf(QStringLiteral("code="));
    if (at < 0)
        return {};
    const QString rest = address.mid(at + 5);
    if (okta) {
        // The state ties the redirect to the request that was sent; a different or absent one
        // gives no code.
        if (QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
            return {};
        return QStringLiteral("OKTA&") + rest;
    }
    const auto end = rest.indexOf(u'&');
    return end < 0 ? rest : rest.left(end);
}

QString SignOnLookup::userNameScript(const QString& login)
{
    // A JSON string is a JavaScript string: the name cannot end the literal, whatever it holds.
    const QByteArray quoted = QJsonDocument(QJsonArray{login}).toJson(QJsonDocument::Compact);
    // The one-element array is there because a JSON document holds an array or an object at its
    // top. Cutting its brackets leaves the quoted string: ["ann"] has 7 bytes, and the 5 from
    // index 1 are "ann" with its quotes.
    return QStringLiteral("document.getElementById('userNameInput').value=%1;")
        .arg(QString::fromUtf8(quoted.mid(1, quoted.size() - 2)));
}

} // namespace VelLox::App
