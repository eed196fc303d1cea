#include "guilib/userstate/FinderOrder.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>

namespace VelLox::Gui {

int localizedStandardCompare(const QString& first, const QString& second)
{
    // One collator per thread: a QCollator is not safe to share between threads.
    thread_local const QCollator collator = [] {
        const QLocale system;
        QCollator made(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(first, second);
}

} // namespace VelLox::Gui
