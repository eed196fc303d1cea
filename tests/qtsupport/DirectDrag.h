#pragma once

#include "platform/Drag.h"

#include <QtCore/QMimeData>

#include <memory>

namespace VelLox::Test {

// A drag that ends at once: keeps what was dragged and answers the action the test chose.
class DirectDrag : public Platform::Drag
{
public:
    Qt::DropAction exec(QWidget*, QMimeData* data, Qt::DropActions inside, Qt::DropActions outside) override
    {
        dragged.reset(data);
        offeredInside = inside;
        offeredOutside = outside;
        ++drags;
        return answer;
    }

    Qt::DropAction answer = Qt::IgnoreAction;
    std::unique_ptr<QMimeData> dragged;
    Qt::DropActions offeredInside;
    Qt::DropActions offeredOutside;
    int drags = 0;
};

} // namespace VelLox::Test
