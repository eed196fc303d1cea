#pragma once

#include "app/commands/CommandSupport.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QPointer>

#include <memory>

class QWidget;

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
class ProgressMonitor;
class TaskProcessor;
class ViewObjectProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// Downloads given documents into their working folders and opens them through the download-completed
// dialog: the double-click and the detail pane's edit button on a document checked out to the user, and
// documents made from a master document. Alive through its processor until the completion; the client,
// window and controller are held weakly and the steps that need one are left out once it is gone.
// Main thread.
class GuiAction_openDocument : public std::enable_shared_from_this<GuiAction_openDocument>
{
public:
    // Makes the command and starts it; the command, while its download runs, else null.
    static std::shared_ptr<GuiAction_openDocument>
    runWithClient(Gui::GuiDavClient* client, const QList<Gui::GuiDavObjectPtr>& objects,
                  std::shared_ptr<Gui::ProgressMonitor> progressWindow, QWidget* mainWindow,
                  Gui::GuiActionController* controller);
    GuiAction_openDocument(Gui::GuiDavClient* client, const QList<Gui::GuiDavObjectPtr>& objects,
                           std::shared_ptr<Gui::ProgressMonitor> progressWindow, QWidget* mainWindow,
                           Gui::GuiActionController* controller);
    ~GuiAction_openDocument();

    void invoke();
    void onTaskComplete(Gui::TaskProcessor& done);

    const std::shared_ptr<Gui::ViewObjectProcessor>& processor() const { return m_processor; }

private:
    std::shared_ptr<Gui::ViewObjectProcessor> m_processor;
    QList<Gui::GuiDavObjectPtr> m_objects;
    QPointer<Gui::GuiDavClient> m_client;
    std::shared_ptr<Gui::ProgressMonitor> m_progressWindow;
    QPointer<QWidget> m_mainWindow;
    // A dialog without a window is application-modal; one whose window has closed is not shown.
    bool m_hadMainWindow = false;
    QPointer<Gui::GuiActionController> m_controller;
    Gui::CommandSupport::CurrentActionMark m_busy;
};

} // namespace VelLox::App
