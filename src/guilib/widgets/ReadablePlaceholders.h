#pragma once

#include <QColor>
#include <QPalette>

// Placeholder text that can be read on any palette. A dark palette that sets only its base and text colours
// keeps a light palette's placeholder colour, nearly black on a nearly black field.
namespace VelLox::Gui::ReadablePlaceholders {

// The contrast ratio of two opaque colours (1: none, 21: black on white).
double contrast(const QColor& a, const QColor& b);
// `palette` with, in every colour group, a placeholder colour that stands out from the base: one below a
// contrast of 3 becomes the text colour mixed into the base, dimmer than text but readable.
QPalette fixed(QPalette palette);
// Applies `fixed` to the application's palette now and whenever the palette changes. Main thread.
void install();

} // namespace VelLox::Gui::ReadablePlaceholders
