#pragma once

#include <QtCore/QStringList>
#include <Qt>

class QMimeData;
class QWidget;

namespace VelLox::Platform {

// Drags that start in this client. Main thread.
class Drag
{
public:
    virtual ~Drag() = default;

    // Drags `data` (taken over) from `source`; returns once the drag has ended, with the action the
    // destination performed (Qt::IgnoreAction when nothing took it). `outside` are the actions offered to
    // other programs, `inside` those offered within this process.
    virtual Qt::DropAction exec(QWidget* source, QMimeData* data, Qt::DropActions inside,
                                Qt::DropActions outside) = 0;

    // Files promised the older way, by name, and written by their source only once a drop asks for them. The
    // desktop's drags carry no such promises: these answer none.
    virtual bool offersOlderPromises(const QMimeData* data) const
    {
        (void)data;
        return false;
    }
    // The names of the promised files; from now on their source writes them into `folder`.
    virtual QStringList namesOfPromisedFilesDroppedAtDestination(const QMimeData* data, const QString& folder)
    {
        (void)data;
        (void)folder;
        return {};
    }
};

} // namespace VelLox::Platform
