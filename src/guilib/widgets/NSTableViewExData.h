#pragma once

#include <QIcon>
#include <QString>

namespace VelLox::Gui {

// The provider of a heading list (an e-mail import connection or manager).
class NSTableViewExDataParent
{
public:
    virtual ~NSTableViewExDataParent() = default;
    // Whether add and remove buttons are offered in its list at all.
    virtual bool canNudge() const = 0;
};

// One row of a heading list as its cell shows it; the e-mail import settings complete it.
struct NSTableViewExData
{
    QString heading;
    QString subheading;
    QIcon image;
    // Set by the list before the cell shows the row.
    int row = 0;
    bool canAdd = false;
    bool canRemove = false;
    bool canExpand = false;
    bool isExpanded = false;
    bool isSelected = false;
    bool isDeleted = false;
    // Not owned.
    const NSTableViewExDataParent* parent = nullptr;

    bool parentCanNudge() const { return parent && parent->canNudge(); }
};

} // namespace VelLox::Gui
