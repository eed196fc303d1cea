#pragma once

#include "platform/Drag.h"

namespace VelLox::Platform {

// A QDrag. Qt offers one set of actions to every destination: the drag carries the actions offered inside
// the process, and a destination in another program reads the private type only, so a drag that may not
// leave the process carries nothing other programs take (the caller leaves those formats out).
class QtDrag : public Drag
{
public:
    Qt::DropAction exec(QWidget* source, QMimeData* data, Qt::DropActions inside,
                        Qt::DropActions outside) override;
};

} // namespace VelLox::Platform
