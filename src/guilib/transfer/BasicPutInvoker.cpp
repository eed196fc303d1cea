/*
 * Uploads local files into one server folder through a PutProcessor and passes the result to a
 * handler. The constructors only collect files, destination and properties;
 * invokeWithCompletionHandler builds the processor, gives it the callback and the progress window,
 * and starts it last.
 */
#include "guilib/transfer/BasicPutInvoker.h"

#include "davlib/WebDavNames.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/transfer/PutProcessor.h"

namespace VelLox::Gui {

BasicPutInvoker::BasicPutInvoker(GuiActionController& controller, QStringList filenames,
                                 GuiDavFolderPtr destination, const QString& comment)
    : m_controller(&controller), m_filenames(std::move(filenames)), m_destination(std::move(destination))
{
    // Null and empty differ: an empty but non-null comment is still set as a property.
    if (!comment.isNull())
        m_properties.setString(WebDAV::PropertyNames::Comment, comment.toStdString());
}

BasicPutInvoker::BasicPutInvoker(GuiActionController& controller, QStringList filenames,
                                 GuiDavFolderPtr destination,
                                 const Properties::PropPatchProperties& properties)
    : m_properties(properties), m_controller(&controller), m_filenames(std::move(filenames)),
      m_destination(std::move(destination))
{
}

BasicPutInvoker::~BasicPutInvoker() = default;

void BasicPutInvoker::invokeWithCompletionHandler(Handler handler)
{
    // Nothing starts on this path and the handler is not called.
    if (!m_controller || !m_controller->davClient() || !m_destination)
        return;
    m_processor = std::make_shared<PutProcessor>(*m_controller->davClient());
    m_processor->setOnCompleteBlock([handler = std::move(handler)](TaskProcessor& done) {
        if (handler)
            handler(done.isComplete());
    });
    // The controller owns its progress sheet.
    m_processor->setProgressWindow(
        std::shared_ptr<ProgressMonitor>(m_controller->progressController(), [](ProgressMonitor*) {}), true);
    // The callback and the window are set before this, so they are in place however soon the
    // upload ends.
    m_processor->startWithFolder(m_destination, m_filenames, m_properties, false);
}

} // namespace VelLox::Gui
