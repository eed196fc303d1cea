#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace VelLox::App {

// The single sign-on lookup and redirect as the login sheet speaks them: the SOAP call to the server's
// lookup service, its answer, the identity provider's address and the redirect that carries the code.
class SignOnLookup
{
public:
    // The namespace the lookup service expects for its calls, and the SOAPAction's base.
    static const QString& serviceNamespace();

    // A SOAP 1.1 envelope around <call><username>login</username></call>; the login name is escaped.
    static QByteArray soapBody(const QString& call, const QString& login);
    // The lookup service of the host ("OKTA" or "ADFS"): the scheme's default port unless `port` is given.
    static QUrl lookupUrl(bool okta, bool secure, const QString& host, std::optional<int> port = {});

    // The attributes of the answer's <data><adfs .../></data> (the escaped document inside <return>); null
    // when the data are not UTF-8, the answer is not XML or either element is missing.
    static std::optional<QMap<QString, QString>> readAnswer(const QByteArray& data);
    // What the user is shown of an unusable answer: the text, or its first 1000 bytes when not UTF-8.
    static QString answerText(const QByteArray& data);

    static QUrl adfsAddress(const QString& authority, const QString& clientId, const QString& resource,
                            const QString& redirectUri);
    static QUrl oktaAddress(const QString& authority, const QString& clientId, const QString& login,
                            const QString& redirectUri, const QString& state);
    // Whether the navigation goes to the redirect address: scheme, host, port and path all equal.
    static bool isRedirect(const QUrl& url, const QString& redirectUri);
    // The code handed to the connection: ADFS the value up to the next "&"; OKTA "OKTA&" and the rest of
    // the address. Empty when there is none, and for OKTA when the state is not the one sent.
    static QString codeFromRedirect(const QUrl& url, bool okta, const QString& state);
    // The page script that puts the login name into the provider's name field.
    static QString userNameScript(const QString& login);
};

} // namespace VelLox::App
