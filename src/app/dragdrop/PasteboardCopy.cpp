#include "app/dragdrop/PasteboardCopy.h"

#include "platform/Pasteboard.h"

namespace VelLox::App {

void PasteboardCopy::clearPasteboard(Platform::Pasteboard* pasteboard)
{
    if (pasteboard)
        pasteboard->clear();
}

} // namespace VelLox::App
