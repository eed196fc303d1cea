#pragma once

#include "guilib/model/ContentViewColumn.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QHeaderView;

namespace VelLox::Platform {
class UserDefaults;
} // namespace VelLox::Platform

namespace VelLox::Gui {

// The widths of a content list's columns. Restored from what the user chose for the same set of columns,
// else shared evenly; stored whenever a column is resized; and as the list widens or narrows, the
// difference is shared evenly among the columns that are not fixed. Main thread.
class ColumnWidths : public QObject
{
    Q_OBJECT

public:
    // The header sections are the list's columns, as `columns` holds them.
    using Columns = std::function<QList<ContentViewTableColumn>&()>;

    // The spacing is the room between two columns, counted once more at the list's edges.
    ColumnWidths(QAbstractItemView* view, QHeaderView* header, Columns columns,
                 Platform::UserDefaults* defaults, double intercellSpacing);

    // Where the widths are remembered; none: nothing is stored.
    void setDefaults(Platform::UserDefaults* defaults) { m_defaults = defaults; }

    QString columnKey() const;
    void saveWidths();
    void setWidths();
    void columnDidResize(int section, double oldWidth, double newWidth);

    // While columns are set up, resizes are neither stored nor reported.
    bool isSettingUp() const { return m_isSettingup; }
    void setSettingUp(bool settingUp) { m_isSettingup = settingUp; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double tableWidth() const;
    void applyWidths();
    void shareWidthChange(double change);

    QPointer<QAbstractItemView> m_view;
    QPointer<QHeaderView> m_header;
    Columns m_columns;
    Platform::UserDefaults* m_defaults;
    double m_intercellSpacing;
    bool m_isSettingup = false;
    int m_viewportWidth = -1;
};

} // namespace VelLox::Gui
