#pragma once

#include "guilib/transfer/PutProcessorBase.h"

namespace VelLox::Gui {

// The plain upload: every file becomes a new document, every folder a new server folder. The first
// failing file ends the run with one alert.
class PutProcessor : public PutProcessorBase, public PutProcessorDelegate
{
public:
    explicit PutProcessor(GuiDavClient& client);

    bool shouldProcess(const GuiDavFolderPtr& destination, const FileName& relativePath,
                       const FileName& filename) override;
    void prepareFolder(const GuiDavFolderPtr& destination, const FileName& relativePath,
                       const QString& basename) override;
    void addPutFileTask(const GuiDavFolderPtr& destination, const FileName& relativePath,
                        const FileName& filename, Properties::PropPatchProperties& properties,
                        bool cleanup) override;
};

} // namespace VelLox::Gui
