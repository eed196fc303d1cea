#pragma once

#include "guilib/model/OCChoice.h"
#include "guilib/model/OCPropertyDef.h"

namespace VelLox::Gui {

class GuiDavClient;

// Choices of a tag as the tag editors offer and store them. A user-name tag stores the login (the choice's
// real value) and shows the user's full name; every other tag stores the text it shows.
namespace TagChoices {

// The first definition of the connection that is not a group and has that tag name; null when none.
OCPropertyDefPtr findTag(GuiDavClient* connection, const QString& tagName);
// What a scripted definition of this connection needs; a null connection gives the defaults.
OCPropertyDef::ScriptEnvironment environmentFor(const GuiDavClient* connection);
// The definition's choices with the connection's client as context. Runs a definition's script (once).
OCChoiceList choicesFor(OCPropertyDef& definition, const GuiDavClient* connection);
// Whether the tag's stored value is a choice's real value rather than the text shown.
bool storesRealValue(const OCPropertyDef* definition);
// The value stored for the choice shown as `shown`.
QString storedValue(const OCPropertyDef* definition, const OCChoiceList& choices, const QString& shown);
// The text shown for a stored value: for a user-name tag the choice whose real value it is.
QString shownValue(const OCPropertyDef* definition, const OCChoiceList& choices, const QString& stored);

} // namespace TagChoices
} // namespace VelLox::Gui
