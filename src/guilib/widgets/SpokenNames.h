#pragma once

#include <QString>

class QWidget;

// Every control has a name a screen reader can say. A button that shows only an icon, a field that shows
// only a placeholder or a lamp that shows only a colour has a tooltip or a placeholder but no name: the
// reader said "button" and nothing more. Such a control takes its tooltip (its first line, without a
// greyed command's reason) or its placeholder as its name when it is first shown; a name given on purpose
// stays.
namespace VelLox::Gui::SpokenNames {

// The name `widget` would be given: empty when it has one already or has nothing to take it from.
QString nameFor(const QWidget& widget);
// Watches every widget of the application from now on. Main thread; once is enough.
void install();

} // namespace VelLox::Gui::SpokenNames
