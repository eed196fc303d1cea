#pragma once

#include <QColor>
#include <QSplitter>
#include <QSplitterHandle>

namespace VelLox::Gui {

// A splitter whose divider colour and thickness can be set; unset (invalid colour, 0) they are the
// style's own. Main thread.
class CustomSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit CustomSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QColor customLineColor() const { return m_customLineColor; }
    void setCustomLineColor(const QColor& colour);
    double customThickness() const { return m_customThickness; }
    void setCustomThickness(double thickness);

    // customLineColor when set, else the style's divider colour.
    QColor dividerColor() const;
    // customThickness when not 0, else the style's divider thickness.
    int dividerThickness() const;

protected:
    QSplitterHandle* createHandle() override;

private:
    QColor m_customLineColor;
    double m_customThickness = 0;
    int m_platformThickness = 0;
};

// A divider filled with its splitter's divider colour when one is set; else the style draws it. A
// splitter with handles of its own derives them from this one to keep the colour.
class CustomSplitHandle : public QSplitterHandle
{
public:
    CustomSplitHandle(Qt::Orientation orientation, CustomSplitView* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomSplitView* m_view;
};

} // namespace VelLox::Gui
