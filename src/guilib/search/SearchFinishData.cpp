#include "guilib/search/SearchFinishData.h"

namespace VelLox::Gui {

QString SearchFinishData::description() const
{
    if (m_status.getStatus() == DavClient::SearchClientStatus::Failed && m_status.getErrorCode())
        return QString::fromStdString(m_status.getErrorCode().message());
    return QString::fromStdString(m_status.getReason());
}

} // namespace VelLox::Gui
