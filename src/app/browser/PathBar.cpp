#include "app/browser/PathBar.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace VelLox::App {

namespace {

// A level cut further shows neither its image nor a letter of its name.
constexpr int s_leastLevelWidth = 40;

} // namespace

PathBar::PathBar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Long paths are cut at the bar's right edge rather than widening the pane.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
}

void PathBar::setCells(const QList<Cell>& cells)
{
    m_cells = cells;
    m_levels.clear();
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            auto* chevron = new QLabel(QStringLiteral("\u203a"), this);
            chevron->setEnabled(false);
            m_layout->addWidget(chevron);
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(cells.at(i).icon);
        // Server names may hold "&": shown as it stands, never as a mnemonic.
        button->setText(Gui::VelloxUtils::escapeMnemonic(cells.at(i).title));
        button->setToolTip(cells.at(i).url);
        const QString url = cells.at(i).url;
        connect(button, &QToolButton::clicked, this, [this, url] { Q_EMIT cellActivated(url); });
        m_layout->addWidget(button);
        m_levels << button;
    }
    m_layout->addStretch(1);
    fitLevels();
}

void PathBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLevels();
}

void PathBar::fitLevels()
{
    if (m_levels.isEmpty())
        return;
    int fixed = 0;
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* widget = m_layout->itemAt(i)->widget(); widget && !m_levels.contains(widget))
            fixed += widget->sizeHint().width();
    fixed += m_layout->spacing() * (m_layout->count() - 1);
    std::vector<int> wanted;
    for (QToolButton* level : std::as_const(m_levels))
        wanted.push_back(level->sizeHint().width());
    // The largest common cap under which the levels fill the room left: levels below it keep their width.
    const int room = std::max(0, width() - fixed);
    std::vector<int> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    int cap = sorted.back();
    int below = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const int rest = int(sorted.size() - i);
        if (below + sorted[i] * rest >= room) {
            cap = std::max(0, (room - below) / rest);
            break;
        }
        below += sorted[i];
    }
    for (qsizetype i = 0; i < m_levels.size(); ++i)
        m_levels[i]->setFixedWidth(std::max(std::min(wanted[std::size_t(i)], cap), s_leastLevelWidth));
}

} // namespace VelLox::App
