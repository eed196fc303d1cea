#pragma once

#include "platform/Pasteboard.h"

#include <QMimeData>
#include <QPointer>
#include <QStringList>

namespace VelLox::Platform {

// The pasteboard on QClipboard: each change sets one QMimeData holding every kind of item. This process
// owns the clipboard while the clipboard still shows the data it set last (Qt deletes that data when
// another change replaces it; on X11 another program's content comes as other data).
class QtPasteboard : public Pasteboard
{
public:
    // The clipboard form of the items; owned by the caller.
    static QMimeData* mimeData(const PasteboardItems& items);
    static PasteboardItems itemsFromMimeData(const QMimeData* data);
    // The encoded URLs of the server-object type, one a line: only the line ends are taken off, never a
    // blank that is part of a name.
    static QStringList davObjectLines(const QString& text);

    void setItems(const PasteboardItems& items) override;
    PasteboardItems items() const override;
    void clear() override;
    bool holdsOwnDavObjects() const override;

private:
    bool ownsClipboard() const;

    QPointer<QMimeData> m_set;
};

} // namespace VelLox::Platform
