#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QIcon>

namespace VelLox::Gui {

// The status images a connection hands the columns of its lists (its image cache).
class StatusImageSource
{
public:
    virtual ~StatusImageSource() = default;
    virtual QIcon imageForDavObject(const GuiDavObjectPtr& object, bool selected) = 0;
    virtual QIcon emailImageForDavObject(const GuiDavObjectPtr& object, bool selected) = 0;
    virtual QIcon emailStatusHeaderImage() = 0;
};

} // namespace VelLox::Gui
