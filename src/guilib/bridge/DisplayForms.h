#pragma once

namespace VelLox::Gui {

// The client speaks English, and shows dates, times and numbers in one English form everywhere (its lists,
// its sheets, Qt's own file panels and calendars): under another desktop locale a date of the client's
// beside a date of Qt's came out in two languages and two orders, and sizes with two decimal marks. Call
// once, before the first window.
void useTheClientsForms();

} // namespace VelLox::Gui
