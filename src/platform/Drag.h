#pragma once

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
};

} // namespace VelLox::Platform
