/*
 * Stacks a panel, a list and a bottom area, taking the arithmetic for drags and resizes from
 * DetailSplitterRules. A drag of divider 1 runs from its handle through dragDivider, which snaps
 * the position, to setDividerPosition, which moves the panes. A resize recomputes all three
 * heights instead. QSplitter's setSizes emits no splitterMoved, so setDividerPosition saves by
 * itself, while a restore or a resize writes nothing to the defaults.
 */
#include "app/browser/DetailSplitView.h"

#include "app/browser/DetailSplitterRules.h"
#include "guilib/bridge/VelLoxStyle.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitterHandle>

namespace VelLox::App {

namespace {

// The handle of divider 1 asks the splitter where a drag may go; divider 0 moves freely.
class DetailSplitHandle : public Gui::CustomSplitHandle
{
public:
    DetailSplitHandle(DetailSplitView* splitter)
        : Gui::CustomSplitHandle(Qt::Vertical, splitter), m_splitter(splitter)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Remembers where inside the handle the press landed, so that the handle doesn't jump to
        // the pointer when the drag starts.
        m_grab = int(event->position().y());
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // QSplitter numbers a handle after the pane below it, so index 2 is divider 1.
        if (!(event->buttons() & Qt::LeftButton) || m_splitter->indexOf(this) != 2) {
            QSplitterHandle::mouseMoveEvent(event);
            return;
        }
        // The handle moves during the drag, so the pointer is converted to the splitter's
        // coordinates, which stay put.
        m_splitter->dragDivider(mapToParent(event->position().toPoint()).y() - m_grab);
    }

private:
    DetailSplitView* m_splitter;
    int m_grab = 0;
};

} // namespace

QString DetailSplitView::autosaveKey()
{
    return QStringLiteral("NSSplitView Subview Frames contentViewDetailSplitter");
}

DetailSplitView::DetailSplitView(QWidget* parent) : Gui::CustomSplitView(Qt::Vertical, parent)
{
    setCustomThickness(Thickness);
    setCustomLineColor(Gui::VelLoxStyle::panelDividerColor());
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    connect(this, &QSplitter::splitterMoved, this, &DetailSplitView::save);
}

void DetailSplitView::setDefaults(Platform::UserDefaults* defaults)
{
    m_defaults = defaults;
    if (!defaults)
        return;
    QList<int> sizes;
    for (const QVariant& size : defaults->value(autosaveKey()).toList())
        sizes.append(size.toInt());
    // Saved sizes count only when they match the panes present, so the panes have to be added
    // before this call.
    if (sizes.size() == count())
        setSizes(sizes);
}

void DetailSplitView::save()
{
    if (!m_defaults || !m_saving)
        return;
    QVariantList sizes;
    for (int size : this->sizes())
        sizes.append(size);
    m_defaults->setValue(autosaveKey(), sizes);
}

int DetailSplitView::listTop() const
{
    // Divider 0 shows only with the panel.
    return widget(0)->isHidden() ? 0 : sizes().at(0) + Thickness;
}

int DetailSplitView::dividerPosition() const
{
    const QList<int> heights = sizes();
    return heights.size() < 3 ? 0 : listTop() + heights.at(1);
}

void DetailSplitView::setDividerPosition(int position)
{
    QList<int> heights = sizes();
    if (heights.size() < 3)
        return;
    const int total = heights.at(1) + heights.at(2);
    // Only the list and the bottom area trade height. With a panel of 100 the list starts at 101,
    // so position 351 makes it 250 high; the clamp keeps both heights from going negative.
    heights[1] = std::clamp(position - listTop(), 0, total);
    heights[2] = total - heights.at(1);
    setSizes(heights);
    save();
}

std::optional<int> DetailSplitView::savedOpenDividerPosition() const
{
    if (!m_defaults)
        return std::nullopt;
    const QVariantList saved = m_defaults->value(autosaveKey()).toList();
    // A bottom area no higher than the bar plus one divider counts as closed. With a bar of 32,
    // saved heights 100, 300 and 200 give 101 + 300 = 401.
    if (saved.size() != 3 || saved.at(2).toInt() <= m_barHeight + Thickness)
        return std::nullopt;
    const int panel = saved.at(0).toInt();
    return (panel > 0 ? panel + Thickness : 0) + saved.at(1).toInt();
}

void DetailSplitView::setPanelHeightUntilDrawn(int height)
{
    if (!m_drawn)
        m_panelHeightUntilDrawn = height;
}

int DetailSplitView::closedPosition() const
{
    return int(DetailSplitterRules::closedPosition(height(), m_barHeight, Thickness));
}

void DetailSplitView::dragDivider(int proposed)
{
    const auto constrained =
        DetailSplitterRules::constrainDivider(proposed, height(), m_barHeight, Thickness);
    // Sent before the move: directly connected slots run first, and setDividerPosition then reads
    // the sizes they leave.
    Q_EMIT detailsVisibilityChanged(constrained.detailsVisible);
    setDividerPosition(int(constrained.position));
}

QSplitterHandle* DetailSplitView::createHandle()
{
    return new DetailSplitHandle(this);
}

void DetailSplitView::resizeEvent(QResizeEvent* event)
{
    // Read before the base class lays out the panes, since the shares must come from the old
    // heights.
    const QList<int> old = sizes();
    QSplitter::resizeEvent(event);
    if (old.size() != 3)
        return;
    // Before the first layout the old height is what the sizes set add up to.
    const int handles = old.at(0) > 0 ? 2 : 1;
    const int oldHeight = event->oldSize().height() > 0
                              ? event->oldSize().height()
                              : old.at(0) + old.at(1) + old.at(2) + handles * Thickness;
    const DetailSplitterRules::Heights before{double(old.at(0)), double(old.at(1)), double(old.at(2))};
    auto after = DetailSplitterRules::resize(before, old.at(0) == 0 && old.at(1) == 0, oldHeight,
                                             event->size().height(), Thickness, m_barHeight,
                                             m_detailFittingHeight ? m_detailFittingHeight() : 0);
    // The held height is taken out of the panel and list together, so the bottom area keeps its
    // height.
    if (m_panelHeightUntilDrawn && after.panel > 0) {
        const double room = after.panel + after.list;
        after.panel = std::min(double(*m_panelHeightUntilDrawn), room);
        after.list = room - after.panel;
    }
    setSizes({int(after.panel), int(after.list), int(after.bottom)});
}

void DetailSplitView::paintEvent(QPaintEvent* event)
{
    m_drawn = true;
    m_panelHeightUntilDrawn.reset();
    Gui::CustomSplitView::paintEvent(event);
}

} // namespace VelLox::App
