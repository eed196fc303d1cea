/*
 * The toolbar button and its overflow menu action both end in onClick, which picks a widget to
 * place the list beside and passes it to showListNearView. The enabled and checked states are
 * never stored here: validate works them out again from the controller, the virtual hooks and
 * m_highlight, so a change in one of these shows after the next validate. onItemAdded raises the
 * highlight and starts a one-shot timer, and its timeout lowers it again through cancelHighlight.
 */
#include "guilib/widgets/ListViewToolbarItem.h"

#include <QMainWindow>
#include <QTimer>
#include <QToolButton>

namespace VelLox::Gui {

ListViewToolbarItem::ListViewToolbarItem(const QString& identifier, ListViewToolbarItemController* controller,
                                         QObject* parent)
    : ImageToolbarItem(identifier, parent), m_controller(controller)
{
    // A click flips the check mark by itself, whether or not a list opens; validate sets it again.
    button()->setCheckable(true);
    connect(button(), &QToolButton::clicked, this, [this] { onClick(button()); });
    setupOverflowMenuItem();
    connect(menuFormRepresentation(), &QAction::triggered, this,
            [this] { onClick(menuFormRepresentation()); });
}

ListViewToolbarItem::~ListViewToolbarItem()
{
    cancelTimer();
    m_controller = nullptr;
}

void ListViewToolbarItem::onClick(QObject* sender)
{
    QWidget* near = button();
    if (qobject_cast<QAction*>(sender) && m_controller && m_controller->window()) {
        QWidget* window = m_controller->window();
        auto* main = qobject_cast<QMainWindow*>(window);
        near = main && main->centralWidget() ? main->centralWidget() : window;
    }
    showListNearView(near);
}

bool ListViewToolbarItem::validateMenuItem() const
{
    return m_controller && m_controller->isConnected() && canEnable();
}

void ListViewToolbarItem::validate()
{
    const bool enabled = validateMenuItem();
    setEnabled(enabled);
    button()->setEnabled(enabled);
    if (menuFormRepresentation())
        menuFormRepresentation()->setEnabled(enabled);
    button()->setChecked(enabled && (m_highlight || isListVisible()));
}

void ListViewToolbarItem::onItemAdded()
{
    m_highlight = true;
    // Restarts the full time: items added at 0 and 600 ms keep the button lit until about 1600 ms.
    cancelTimer();
    m_highlightTimer = new QTimer(this);
    m_highlightTimer->setSingleShot(true);
    connect(m_highlightTimer, &QTimer::timeout, this, &ListViewToolbarItem::cancelHighlight);
    m_highlightTimer->start(HighlightMilliseconds);
    validate();
}

void ListViewToolbarItem::cancelHighlight()
{
    m_highlight = false;
    if (m_highlightTimer) {
        // Runs inside the timer's own timeout signal, so the timer must not be deleted on the
        // spot.
        m_highlightTimer->deleteLater();
        m_highlightTimer = nullptr;
    }
    validate();
}

void ListViewToolbarItem::cancelTimer()
{
    // Leaves m_highlight as it was; to put the light out as well, call cancelHighlight.
    if (!m_highlightTimer)
        return;
    m_highlightTimer->stop();
    m_highlightTimer->deleteLater();
    m_highlightTimer = nullptr;
}

} // namespace VelLox::Gui
