#pragma once

#include "common/FileName.h"

#include <QString>

namespace VelLox::Gui {

// One planned server folder: its name and its parent's path relative to the destination.
class PlannedMkColTask
{
public:
    PlannedMkColTask(QString basename, FileName relativePath)
        : m_basename(std::move(basename)), m_relativePath(std::move(relativePath))
    {
    }

    const QString& basename() const { return m_basename; }
    const FileName& relativePath() const { return m_relativePath; }

private:
    QString m_basename;
    FileName m_relativePath;
};

} // namespace VelLox::Gui
