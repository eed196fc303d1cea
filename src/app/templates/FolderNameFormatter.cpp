/*
 * Strips outer blanks and slashes from a folder name as it is typed, and shifts the cursor or
 * selection to fit the shortened text.
 */
#include "app/templates/FolderNameFormatter.h"

#include <algorithm>

namespace VelLox::App {

FolderNameFormatter::Edit FolderNameFormatter::clean(const QString& text, int selectionStart, int selectionLength)
{
    if (text.isEmpty())
        return {text, selectionStart, selectionLength};
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    int first = 0;
    int last = int(text.size());
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    Edit edit;
    int removedBefore = 0;
    int removedInside = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        const bool removed = i < first || i >= last || text[i] == u'/' || text[i] == u'\\';
        if (!removed) {
            edit.text += text[i];
            continue;
        }
        // For " a/b " with start 2 and length 2, the leading blank counts as before, the slash as
        // inside and the trailing blank as neither. That gives "ab" with start 1 and length 1.
        if (i < selectionStart)
            ++removedBefore;
        else if (i < selectionStart + selectionLength)
            ++removedInside;
    }
    const int length = int(edit.text.size());
    edit.selectionStart = std::clamp(selectionStart - removedBefore, 0, length);
    edit.selectionLength = std::clamp(selectionLength - removedInside, 0, length - edit.selectionStart);
    return edit;
}

QValidator::State FolderNameFormatter::validate(QString& input, int& pos) const
{
    // The cursor is passed as a selection of length 0, so only characters removed before it move
    // it.
    const Edit edit = clean(input, pos, 0);
    input = edit.text;
    pos = edit.selectionStart;
    return Acceptable;
}

void FolderNameFormatter::fixup(QString& input) const
{
    input = clean(input, 0, 0).text;
}

} // namespace VelLox::App
