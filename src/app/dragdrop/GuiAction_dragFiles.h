#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/model/GuiDavObject.h"

#include <QList>
#include <QString>

#include <memory>

namespace VelLox::Gui {
class ViewObjectProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

// "Drag Files": downloads server objects into one local folder, first clearing what is in their way there.
// Kept alive by its processor's completion. Main thread.
class GuiAction_dragFiles : public Gui::DavGuiAction, public std::enable_shared_from_this<GuiAction_dragFiles>
{
public:
    static std::shared_ptr<GuiAction_dragFiles> createWithController(Gui::GuiActionController* controller,
                                                                     const QList<Gui::GuiDavObjectPtr>& davObjects,
                                                                     const QString& destPath);

    bool can() override;
    void invoke() override;
    void onTaskComplete();

private:
    GuiAction_dragFiles(Gui::GuiActionController* controller, QList<Gui::GuiDavObjectPtr> davObjects,
                        QString destPath);
    // Removes the item named `name` inside mDestPath (made writable first); never anything outside it.
    void clearPath(const QString& name) const;

    QList<Gui::GuiDavObjectPtr> mDavObjects;
    QString mDestPath;
    std::shared_ptr<Gui::ViewObjectProcessor> mProcessor;
};

// Placeholders of clipboard commands that nothing enables.
class GuiAction_clipboardCopy : public Gui::DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_clipboardCopy> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_clipboardCopy(Gui::GuiActionController* controller);
    bool can() override { return false; }
    void invoke() override;
};

class GuiAction_clipboardPaste : public Gui::DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_clipboardPaste> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_clipboardPaste(Gui::GuiActionController* controller);
    bool can() override { return false; }
    void invoke() override;
};

} // namespace VelLox::App
