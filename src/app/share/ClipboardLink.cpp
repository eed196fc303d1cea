/*
 * Builds the link text for one server object and renders lists of named links as RTF or HTML.
 * linkUrl() puts the host and linkPath() together in the form the scope option asks for; the two
 * list writers take finished links and only escape and wrap them.
 */
#include "app/share/ClipboardLink.h"

#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "netlib/URL.h"

namespace VelLox::Gui {

ClipboardLink::ClipboardLink(GuiDavClient* davClient, GuiDavObjectPtr davObject,
                             const ClipboardOptions& options)
    : m_davClient(davClient), m_davObject(std::move(davObject)), m_options(options)
{
}

QString ClipboardLink::linkPath() const
{
    if (!m_davObject)
        return {};
    const QString id = m_davObject->velloxID();
    if ((m_options.pathType() & ClipboardOptions::PathTypeID) && !id.isEmpty())
        return QStringLiteral("/?id=%1").arg(id);
    return m_davObject->path();
}

QString ClipboardLink::linkUrl() const
{
    if (!m_davClient || !m_davObject || !m_davClient->client() || !m_davObject->davObject())
        return {};
    const Net::URL url = m_davClient->client()->getUrl(m_davObject->davObject());
    // The host alone: a link is the same whichever port this connection goes through.
    const QString host = QString::fromStdString(url.getServer());
    const QString body = host + linkPath();
    // The local form is tested first, so it wins when the options hold both scope bits.
    if (m_options.scope() & ClipboardOptions::ScopeLocal)
        return QStringLiteral("%1://%2").arg(protocol(), body);
    // The host comes twice: once as the web server, then after the x-vellox segment as the start
    // of the same body the local form uses.
    if (m_options.scope() & ClipboardOptions::ScopeUniversal)
        return QStringLiteral("%1://%2/%3/%4")
            .arg(QString::fromStdString(url.getProtocol()), host, protocol(), body);
    return {};
}

namespace {

// Text for an RTF group: 7-bit characters as they are, the three specials escaped, the rest as \uN with a
// "?" for readers that do not know Unicode.
QString rtfEscaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const ushort unit = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\line ");
        else if (unit < 0x20)
            continue;
        else if (unit < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(unit));
    }
    return out;
}

// A link inside the field instruction's quotes: no quote or backslash may end it early.
QString rtfLinkTarget(const QString& url)
{
    // Both characters are percent-encoded before rtfEscaped() runs, so the backslashes it adds
    // itself are left alone.
    QString out = url;
    out.replace(QLatin1Char('"'), QStringLiteral("%22"));
    out.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return rtfEscaped(out);
}

} // namespace

QString rtfOfLinks(const QList<NamedLink>& links)
{
    QString rtf =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 ");
    bool first = true;
    for (const NamedLink& link : links) {
        if (!first)
            rtf += QStringLiteral("\\line ");
        first = false;
        // Both texts go into one arg() call. With chained calls a percent sequence in the link,
        // such as %20, would be taken for a place marker by the second call.
        rtf += QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"%1\"}}{\\fldrslt{\\ul %2}}}")
                   .arg(rtfLinkTarget(link.url), rtfEscaped(link.name));
    }
    rtf += QLatin1Char('}');
    return rtf;
}

QString htmlOfLinks(const QList<NamedLink>& links)
{
    QStringList lines;
    for (const NamedLink& link : links)
        lines << QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(link.url.toHtmlEscaped(), link.name.toHtmlEscaped());
    return QStringLiteral("<html><head><meta charset=\"UTF-8\"></head><body>") +
           lines.join(QStringLiteral("<br>\n")) + QStringLiteral("</body></html>");
}

} // namespace VelLox::Gui
