#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace VelLox::Platform {

// What one change of the clipboard carries: every kind at once, as other programs read it.
struct PasteboardItems
{
    QString text;
    QString html;
    QString rtf;
    QList<QUrl> urls;
    // Server objects of this client, one URL a line under the private type.
    QList<QUrl> davObjects;
    // Local files given to other programs: file managers paste them as copies.
    QList<QUrl> files;
    bool operator==(const PasteboardItems&) const = default;
};

// The system clipboard. Main thread only.
class Pasteboard
{
public:
    // The private type of server objects.
    static QString davObjectMimeType() { return QStringLiteral("application/x-vellox-davobject"); }

    virtual ~Pasteboard() = default;

    // Replaces the clipboard's content with all the items as one change (the clipboard never appends).
    virtual void setItems(const PasteboardItems& items) = 0;
    virtual PasteboardItems items() const = 0;
    // Empties the clipboard only while this process owns it: what another program put there stays.
    virtual void clear() = 0;
    // The clipboard holds server objects this process put there.
    virtual bool holdsOwnDavObjects() const = 0;
};

} // namespace VelLox::Platform
