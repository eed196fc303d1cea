#pragma once

#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavObject.h"

#include "davlib/PropPatchProperties.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace VelLox::Gui {

class PutProcessor;

// Uploads local files into a server folder without a question, with properties the caller already has;
// local files are never cleaned. Main thread.
class BasicPutInvoker
{
public:
    using Handler = std::function<void(bool complete)>;

    // A comment gives the properties one comment value; none leaves them empty.
    BasicPutInvoker(GuiActionController& controller, QStringList filenames, GuiDavFolderPtr destination,
                    const QString& comment);
    BasicPutInvoker(GuiActionController& controller, QStringList filenames, GuiDavFolderPtr destination,
                    const Properties::PropPatchProperties& properties);
    ~BasicPutInvoker();

    // The handler gets the processor's isComplete when it finishes.
    void invokeWithCompletionHandler(Handler handler);
    const std::shared_ptr<PutProcessor>& processor() const { return m_processor; }
    const Properties::PropPatchProperties& properties() const { return m_properties; }

private:
    Properties::PropPatchProperties m_properties;
    QPointer<GuiActionController> m_controller;
    QStringList m_filenames;
    GuiDavFolderPtr m_destination;
    std::shared_ptr<PutProcessor> m_processor;
};

} // namespace VelLox::Gui
