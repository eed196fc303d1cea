#include "guilib/widgets/CustomSplitView.h"

#include <QPainter>

#include <cmath>

namespace VelLox::Gui {

namespace {

// Fills itself with the splitter's divider colour when one is set; else the style draws it.
class CustomSplitHandle : public QSplitterHandle
{
public:
    CustomSplitHandle(Qt::Orientation orientation, CustomSplitView* parent)
        : QSplitterHandle(orientation, parent), m_view(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_view->customLineColor().isValid()) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), m_view->dividerColor());
    }

private:
    CustomSplitView* m_view;
};

} // namespace

CustomSplitView::CustomSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent), m_platformThickness(handleWidth())
{
}

void CustomSplitView::setCustomLineColor(const QColor& colour)
{
    m_customLineColor = colour;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void CustomSplitView::setCustomThickness(double thickness)
{
    m_customThickness = thickness;
    setHandleWidth(dividerThickness());
}

QColor CustomSplitView::dividerColor() const
{
    return m_customLineColor.isValid() ? m_customLineColor : palette().color(QPalette::Mid);
}

int CustomSplitView::dividerThickness() const
{
    return m_customThickness != 0 ? int(std::lround(m_customThickness)) : m_platformThickness;
}

QSplitterHandle* CustomSplitView::createHandle()
{
    return new CustomSplitHandle(orientation(), this);
}

} // namespace VelLox::Gui
