#include "guilib/bridge/DisplayForms.h"

#include <QLocale>

namespace VelLox::Gui {

void useTheClientsForms()
{
    // Day before month and a 24-hour clock, as the client's own date texts read.
    QLocale english(QLocale::English, QLocale::UnitedKingdom);
    english.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(english);
}

} // namespace VelLox::Gui
