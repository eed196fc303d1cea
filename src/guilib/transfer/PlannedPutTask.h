#pragma once

#include "common/FileName.h"

namespace VelLox::Gui {

// One planned upload: the file's folder relative to the destination (empty at the top) and its full path.
class PlannedPutTask
{
public:
    PlannedPutTask(FileName relativePath, FileName filename)
        : m_relativePath(std::move(relativePath)), m_filename(std::move(filename))
    {
    }

    const FileName& relativePath() const { return m_relativePath; }
    const FileName& filename() const { return m_filename; }

private:
    FileName m_relativePath;
    FileName m_filename;
};

} // namespace VelLox::Gui
