#pragma once

#include "app/folders/MakeFolderDialogController.h"

#include "guilib/browser/GuiSession.h"
#include "guilib/commands/RecordingController.h"

#include <QWidget>

namespace VelLox::App::Test {

// A signed-in session with a main window and a recording controller for the folder commands; an open
// folder sheet is released at the end.
class FolderCommandSession : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        window.resize(900, 650);
        controller.client = gui.get();
        controller.window = &window;
        controller.searchResults = false;
    }
    void TearDown() override
    {
        delete window.findChild<MakeFolderDialogController*>();
        GuiSession::TearDown();
    }

    QWidget window;
    Gui::Test::RecordingController controller;
};

} // namespace VelLox::App::Test
