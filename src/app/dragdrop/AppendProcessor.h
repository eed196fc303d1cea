#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include "davlib/PropPatchProperties.h"

#include <QString>

namespace VelLox::App {

// Makes one local file (or a file package) the new version of a server document: one check-in task in
// append mode, which checks the document out when needed, uploads, checks in, and undoes its own
// check-out when a step is refused. Made with std::make_shared on the main thread; the caller keeps it
// until its completion.
class AppendProcessor : public Gui::TaskProcessor
{
public:
    explicit AppendProcessor(Gui::GuiDavClient& client);

    Properties::PropPatchProperties properties() const { return m_properties; }
    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    const Gui::GuiDavObjectPtr& destination() const { return m_destination; }
    const QString& filename() const { return m_filename; }

    // False when nothing was started, and no completion follows: no connection or no document, or a source
    // that cannot be read, which is refused with an alert. A plain folder is started: it goes up without a
    // composite type, as an archive of its contents; a package goes up with its package type.
    bool startWithDestination(const Gui::GuiDavObjectPtr& destination, const QString& filename);

private:
    void refuse(const QString& filename);

    Gui::GuiDavObjectPtr m_destination;
    QString m_filename;
    Properties::PropPatchProperties m_properties;
};

} // namespace VelLox::App
