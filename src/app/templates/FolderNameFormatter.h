#pragma once

#include <QValidator>

namespace VelLox::App {

// The rule of the folder-name field of the template editor: no white space at either end and no "/" or
// "\" anywhere. An edit that breaks it is not refused but cleaned, the cursor moving with the text.
class FolderNameFormatter : public QValidator
{
    Q_OBJECT

public:
    struct Edit
    {
        QString text;
        int selectionStart = 0;
        int selectionLength = 0;
    };

    using QValidator::QValidator;

    // The cleaned text with the selection moved to match: its start left by the characters removed before
    // it, its length less those removed inside it, both clamped to the new length.
    static Edit clean(const QString& text, int selectionStart, int selectionLength);
    // Whether the typed text is already clean (the edit is taken as it is).
    static bool isPartialStringValid(const QString& text) { return clean(text, 0, 0).text == text; }

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace VelLox::App
