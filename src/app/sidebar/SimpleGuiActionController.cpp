/*
 * Answers a command's questions from a connection and an object list fixed at creation, so the
 * command works without a content pane. Selection queries read that list, and the parent window is
 * looked up when asked for. The overrides here that would have to change a window or pane go
 * through one logging helper, then return false or null where a result is due, so a caller must be
 * ready for those values.
 */
#include "app/sidebar/SimpleGuiActionController.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"

#include <QApplication>
#include <QWidget>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// An operation this controller has no place for: a warning, never an exception through the event loop.
void unsupported(const char* operation)
{
    NorvikLog(7, "SimpleGuiActionController does not support {}", operation);
}

} // namespace

std::shared_ptr<SimpleGuiActionController> SimpleGuiActionController::create(GuiDavClient* client,
                                                                             const QList<GuiDavObjectPtr>& objects)
{
    return std::make_shared<SimpleGuiActionController>(client, objects);
}

SimpleGuiActionController::SimpleGuiActionController(GuiDavClient* client, QList<GuiDavObjectPtr> objects)
    : m_davClient(client), m_selectedObjects(std::move(objects))
{
}

void SimpleGuiActionController::showProgress(const QString&)
{
    unsupported("showProgress");
}

void SimpleGuiActionController::hideProgress()
{
    unsupported("hideProgress");
}

bool SimpleGuiActionController::addFolderTab(const GuiDavFolderPtr&)
{
    unsupported("addFolderTab");
    return false;
}

void SimpleGuiActionController::forceRefresh()
{
    unsupported("forceRefresh");
}

void SimpleGuiActionController::expandFolder(const GuiDavFolderPtr&)
{
    unsupported("expandFolder");
}

void SimpleGuiActionController::selectDavObject(const GuiDavObjectPtr&)
{
    unsupported("selectDavObject");
}

void SimpleGuiActionController::showDavObject(const GuiDavObjectPtr&)
{
    unsupported("showDavObject");
}

DragTaskRunner* SimpleGuiActionController::dragTaskRunner()
{
    unsupported("dragTaskRunner");
    return nullptr;
}

void SimpleGuiActionController::onQuicklook(QObject*)
{
    unsupported("onQuicklook");
}

GuiDavObjectPtr SimpleGuiActionController::singleSelectedObjectOnly() const
{
    // No object and several objects both give null: a list of {a} gives a, while {} and {a, b}
    // give nothing.
    return m_selectedObjects.size() == 1 ? m_selectedObjects.first() : nullptr;
}

GuiDavObjectPtr SimpleGuiActionController::singleObjectOrContainer() const
{
    // container() is null in this class, so there is no container to fall back on.
    return singleSelectedObjectOnly();
}

QWidget* SimpleGuiActionController::mainWindow() const
{
    // Asked anew at each call; null while no window of the application is active.
    return QApplication::activeWindow();
}

} // namespace VelLox::App
