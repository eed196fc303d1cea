#pragma once

#include "guilib/model/GuiDavObject.h"

#include "davlib/PropPatchProperties.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace VelLox::Gui {

class GuiDavClient;

// The tag and comment question of a check-in or upload: the dialog runs modally on the window for the
// folder (and the document, when one is given) and gives the entered properties, nothing when cancelled.
struct CheckinTagRequest
{
    QWidget* window = nullptr;
    GuiDavClient* client = nullptr;
    GuiDavFolderPtr folder;
    GuiDavObjectPtr document;
    QString fileText;
    // What the user gave for this document on a try that failed, offered again in place of its tags.
    Properties::PropPatchProperties remembered;
};
using CheckinTagPrompt =
    std::function<std::optional<Properties::PropPatchProperties>(const CheckinTagRequest&)>;

} // namespace VelLox::Gui
