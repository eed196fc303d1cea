#pragma once

class QDateTimeEdit;

namespace VelLox::Gui {

// Makes a date field take a date typed whole in its display form ("2027-01-15"), whatever part of it the
// cursor was in: the field's own section editing keeps the year of a full section and counts a separator
// typed after a filled section twice, so a typed year was lost. The typed text is shown as it grows and
// becomes the date once it reads as one, or when the field is left or Return pressed.
void takeTypedDates(QDateTimeEdit* edit);

} // namespace VelLox::Gui
