#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/SortDescriptor.h"

#include <QIcon>
#include <QString>
#include <QVariant>

#include <optional>

namespace VelLox::Gui {

// One header section of a content table as a column sets it up.
struct ContentViewTableColumn
{
    // The widest a user may make a column.
    static constexpr double MaxWidth = 5120;

    QString identifier;
    QString title;
    QIcon headerImage;
    double width = 100;
    double minWidth = 8;
    // What the column needs to read whole (a date): the first sharing of a list gives it that much before
    // the others, yet a user may drag it down to its minimum. 0: no such need.
    double preferredWidth = 0;
    double maxWidth = MaxWidth;
    // 0: fixed; otherwise sized with the table and by the user.
    int resizingMask = 3;
    std::optional<SortDescriptor> sortPrototype;

    // The role under which a header section answers its column identifier.
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    // What the header section shows: title, image, identifier.
    QVariant headerData(int role) const
    {
        switch (role) {
        case Qt::DisplayRole:
            return title;
        case Qt::DecorationRole:
            return headerImage.isNull() ? QVariant() : QVariant(headerImage);
        case IdentifierRole:
            return identifier;
        default:
            return {};
        }
    }

    // A narrow column without title or sort that the user cannot resize.
    void setFixed(double fixedWidth)
    {
        title = QString("");
        width = minWidth = maxWidth = fixedWidth;
        resizingMask = 0;
        sortPrototype.reset();
    }
};

// One column of a list of server objects: how its header is set up and what a cell shows for an object.
// Cells are painted by one delegate from the roles answered here, never a widget per cell. Main thread.
class ContentViewColumn
{
public:
    virtual ~ContentViewColumn() = default;

    virtual QString columnid() const = 0;
    virtual void setupTableColumn(ContentViewTableColumn& column) const = 0;
    // Qt::DisplayRole for the text, Qt::DecorationRole for the image; an invalid value for none.
    virtual QVariant dataForDavObject(const GuiDavObjectPtr& object, int role, bool selected) const = 0;
    // The type-select text; null for none.
    virtual QString stringForDavObject(const GuiDavObjectPtr& object) const = 0;
};

} // namespace VelLox::Gui
