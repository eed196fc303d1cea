#pragma once

#include "platform/Pasteboard.h"

#include <QMimeData>
#include <QPointer>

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

    void setItems(const PasteboardItems& items) override;
    PasteboardItems items() const override;
    void clear() override;
    bool holdsOwnDavObjects() const override;

private:
    bool ownsClipboard() const;

    QPointer<QMimeData> m_set;
};

} // namespace VelLox::Platform
