#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace VelLox::App {

// A breadcrumb of the folders above an object, top-most first: one flat button per level with the
// object's status image and name, separated by chevrons. Activating a level reports its URL. Main thread.
class PathBar : public QWidget
{
    Q_OBJECT

public:
    struct Cell
    {
        QString title;
        QString url;
        QIcon icon;
    };

    explicit PathBar(QWidget* parent = nullptr);

    void setCells(const QList<Cell>& cells);
    const QList<Cell>& cells() const { return m_cells; }

Q_SIGNALS:
    void cellActivated(const QString& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the levels do not all fit, the longest names are cut first, down to a common width; shorter
    // names stay whole.
    void fitLevels();

    QHBoxLayout* m_layout;
    QList<QToolButton*> m_levels;
    QList<Cell> m_cells;
};

} // namespace VelLox::App
