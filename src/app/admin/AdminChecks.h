#pragma once

#include <QString>

namespace VelLox::App::AdminChecks {

// Whether the whole text matches the server's rule (ECMAScript grammar). A rule that does not compile
// matches nothing; nothing is written anywhere, as the text is usually a password.
bool matchesWhole(const QString& pattern, const QString& text);

// An e-mail address as the user editors accept it: any top-level domain of two or more letters.
bool isValidEmailAddress(const QString& address);

// A new user's login name or a group name: 1 to 30 lower-case letters or digits.
bool isLowerCaseName(const QString& name);

// What the group-name fields say under the name: the server keeps group names in lower case, so a name typed
// with capitals is named as it will be created.
QString lowerCaseGroupNameNote(const QString& typed);

} // namespace VelLox::App::AdminChecks
