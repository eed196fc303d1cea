#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QString>

namespace VelLox {
class FileName;
}

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {

// Decides, per item of an upload, whether and how it is taken. The first two run on the planning thread,
// the third on the main thread.
class PutProcessorDelegate
{
public:
    virtual ~PutProcessorDelegate() = default;

    virtual bool shouldProcess(const GuiDavFolderPtr& destination, const FileName& relativePath,
                               const FileName& filename) = 0;
    virtual void prepareFolder(const GuiDavFolderPtr& destination, const FileName& relativePath,
                               const QString& basename) = 0;
    virtual void addPutFileTask(const GuiDavFolderPtr& destination, const FileName& relativePath,
                                const FileName& filename, Properties::PropPatchProperties& properties,
                                bool cleanup) = 0;
};

} // namespace VelLox::Gui
