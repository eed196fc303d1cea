#pragma once

#include "guilib/model/GuiDavObject.h"

#include <cstdint>

namespace VelLox::Gui {

// One line of the local file monitor: a server object with the number of documents it stands for and how
// many of their local files changed.
class LocalCheckedOutFileItem
{
public:
    virtual ~LocalCheckedOutFileItem() = default;

    // Empty for a local file the server does not know.
    const GuiDavObjectPtr& davObject() const { return m_davObject; }
    void setDavObject(GuiDavObjectPtr object) { m_davObject = std::move(object); }
    std::int64_t fileCount() const { return m_fileCount; }
    void setFileCount(std::int64_t count) { m_fileCount = count; }
    std::int64_t changedCount() const { return m_changedCount; }
    void setChangedCount(std::int64_t count) { m_changedCount = count; }
    bool hasChanged() const { return m_changedCount != 0; }

private:
    GuiDavObjectPtr m_davObject;
    std::int64_t m_fileCount = 0;
    std::int64_t m_changedCount = 0;
};

} // namespace VelLox::Gui
