#include "app/browser/PathBar.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace VelLox::App {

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
    }
    m_layout->addStretch(1);
}

} // namespace VelLox::App
