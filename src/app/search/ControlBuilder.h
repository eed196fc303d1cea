#pragma once

#include <QString>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace VelLox::App {

// The small standard controls of the criteria rows and their editors. Each call makes a new, parentless
// control; the caller places it.
class ControlBuilder
{
public:
    static constexpr int PopupWidth = 200;
    static constexpr int PopupHeight = 18;

    static QPushButton* makeSmallButton(const QString& title);
    static QPushButton* makeSmallRoundButton(const QString& title);
    static QComboBox* makePopup();
    static QLineEdit* makeTextField();
    static QPushButton* makeDateButton();
    // Year, month and day of the local calendar, with arrows to step them.
    static QDateEdit* makeDatePicker();
};

} // namespace VelLox::App
