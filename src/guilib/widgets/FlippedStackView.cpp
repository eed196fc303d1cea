#include "guilib/widgets/FlippedStackView.h"

#include <QVBoxLayout>

namespace VelLox::Gui {

FlippedStackView::FlippedStackView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

void FlippedStackView::addViewInTopGravity(QWidget* view)
{
    // Before the closing stretch, so the stack stays at the top.
    m_layout->insertWidget(m_layout->count() - 1, view);
}

} // namespace VelLox::Gui
