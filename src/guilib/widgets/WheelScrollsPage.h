#pragma once

class QWidget;

namespace VelLox::Gui {

// Under `root`, a wheel turned over a closed pick list or a number field that does not have the keyboard
// focus scrolls the page that holds it and leaves the value alone: a person scrolling past it changes nothing.
// Once clicked into (or reached with Tab) the field takes the wheel again. Covers the fields added to `root`
// later too. Main thread.
void keepWheelForScrolling(QWidget* root);

} // namespace VelLox::Gui
