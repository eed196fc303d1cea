#pragma once

#include "platform/Pasteboard.h"

namespace VelLox::Test {

// The clipboard in memory: this process owns it until a test puts another program's content there.
class MemoryPasteboard : public Platform::Pasteboard
{
public:
    void setItems(const Platform::PasteboardItems& items) override
    {
        m_items = items;
        m_ours = true;
        ++changes;
    }
    Platform::PasteboardItems items() const override { return m_items; }
    void clear() override
    {
        if (!m_ours)
            return;
        m_items = {};
        ++changes;
    }
    bool holdsOwnDavObjects() const override { return m_ours && !m_items.davObjects.isEmpty(); }

    // Another program takes the clipboard.
    void setForeignItems(const Platform::PasteboardItems& items)
    {
        m_items = items;
        m_ours = false;
    }

    // Changes this process made (each a whole new content).
    int changes = 0;

private:
    Platform::PasteboardItems m_items;
    bool m_ours = false;
};

} // namespace VelLox::Test
