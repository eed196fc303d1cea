/*
 * Counts the reasons to stay closed in m_depth: each Closed guard and each menu in m_openMenus
 * adds one. With a menu open, a dialog takes the depth from 1 to 2 and back to 1, so opened waits
 * for the menu. The event filter only watches and lets events through.
 */
#include "platform/ModalGate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

namespace VelLox::Platform {

ModalGate::ModalGate(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool ModalGate::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !menu->isWindow())
        return false;
    if (type == QEvent::Hide) {
        menuClosed(menu);
    } else if (!m_openMenus.contains(menu)) {
        m_openMenus.insert(menu);
        // A menu deleted while shown may never report its hiding.
        connect(menu, &QObject::destroyed, this, &ModalGate::menuClosed, Qt::UniqueConnection);
        close();
    }
    return false;
}

void ModalGate::menuClosed(QObject* menu)
{
    // Hide and destroyed can both arrive for one menu; only the call that removes it from the set
    // lowers the depth.
    if (m_openMenus.remove(menu))
        open();
}

int ModalGate::runModal(QDialog& dialog)
{
    Closed closed(*this);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

ModalGate::Closed::Closed(ModalGate& gate) : m_gate(gate)
{
    m_gate.close();
}

ModalGate::Closed::~Closed()
{
    m_gate.open();
}

void ModalGate::close()
{
    ++m_depth;
}

void ModalGate::open()
{
    if (--m_depth == 0)
        Q_EMIT opened();
}

} // namespace VelLox::Platform
