#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/prefs/ClipboardOptions.h"

#include <QList>
#include <QString>

namespace VelLox::Gui {

class GuiDavClient;

// The link to one server object that the copy-link command hands out: the client's own "x-vellox" link or
// the universal web link, with the object's ID or its path. Never carries the server's port. Main thread.
class ClipboardLink
{
public:
    ClipboardLink(GuiDavClient* davClient, GuiDavObjectPtr davObject, const ClipboardOptions& options);

    static QString protocol() { return QStringLiteral("x-vellox"); }

    // "/?id=<id>" with the ID form and an object that has an ID, else the object's percent-encoded path.
    QString linkPath() const;
    // Empty when the options name no link kind, or there is no object or connection.
    QString linkUrl() const;

private:
    GuiDavClient* m_davClient;
    GuiDavObjectPtr m_davObject;
    ClipboardOptions m_options;
};

// One object's link as the rich clipboard forms show it: its display name carrying the link.
struct NamedLink
{
    QString name;
    QString url;
};

// An RTF document of the names, each a hyperlink to its link, one a line. Qt writes no RTF, so this small
// writer does: plain 7-bit output, everything else escaped.
QString rtfOfLinks(const QList<NamedLink>& links);
// The same as an HTML fragment; names and links escaped.
QString htmlOfLinks(const QList<NamedLink>& links);

} // namespace VelLox::Gui
