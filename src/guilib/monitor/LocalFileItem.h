#pragma once

#include "guilib/monitor/LocalCheckedOutFileItem.h"

namespace VelLox::Gui {

// An entry of the monitor's table; `isChecked` once the server was asked and has no document for the file.
class LocalFileItem : public LocalCheckedOutFileItem
{
public:
    bool isChecked() const { return m_isChecked; }
    void setIsChecked(bool checked) { m_isChecked = checked; }

private:
    bool m_isChecked = false;
};

} // namespace VelLox::Gui
