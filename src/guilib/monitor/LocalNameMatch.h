#pragma once

#include <QtCore/QString>

namespace VelLox::Gui {

enum class LocalNameMatch { None, Similar, Exact };

// How a name on disk stands for a server object whose working copy is saved as `safeName` (the server's
// bytes made safe as one component): the very name, or the same in another Unicode normalisation or letter
// case, as another program may save it and as the server ignores case. The file monitor and the check-in
// walk hold a working copy to its document by this one rule; an exact name wins over a similar one.
inline LocalNameMatch matchLocalName(const QString& safeName, const QString& local)
{
    if (safeName == local)
        return LocalNameMatch::Exact;
    return safeName.normalized(QString::NormalizationForm_C)
                       .compare(local.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0
               ? LocalNameMatch::Similar
               : LocalNameMatch::None;
}

} // namespace VelLox::Gui
