#pragma once

#include "platform/Services.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QPushButton;

namespace VelLox::Gui {

// Bits of an object's e-mail notification setting.
namespace EmailNotificationMask {
constexpr std::uint16_t NewFile = 0x0001;
constexpr std::uint16_t NewFolder = 0x0002;
constexpr std::uint16_t UpdatedFile = 0x0004;
constexpr std::uint16_t DeletedFile = 0x0018; // two bits, always set and cleared together
constexpr std::uint16_t SubFolders = 0x8000;
} // namespace EmailNotificationMask

// The sheet in which the user picks the kinds of change the server mails about. Bits without a box pass
// through unchanged until the first click on a box. Never talks to the server. Main thread.
class EmailNotificationDialog : public QDialog
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool confirmed)>;

    static EmailNotificationDialog* create(const Platform::Services& services, QWidget* parent);
    EmailNotificationDialog(const Platform::Services& services, QWidget* parent);

    // Shows the mask on a window-modal sheet over `window` and returns at once; `completion` gets true for
    // OK, false for Cancel. The dialog deletes itself after the completion.
    void runModalWithWindow(QWidget* window, std::uint16_t emailSettings, bool isFolder,
                            Completion completion);
    std::uint16_t emailSettings() const { return m_emailSettings; }

    void onOK();
    void onCancel();
    void onTickBox();
    void updateControls();
    void onHelp();

    QCheckBox* newFolderButton() const { return m_newFolderButton; }
    QCheckBox* newFileButton() const { return m_newFileButton; }
    QCheckBox* updatedFileButton() const { return m_updatedFileButton; }
    QCheckBox* deletedFileButton() const { return m_deletedFileButton; }
    QCheckBox* subfolderButton() const { return m_subfolderButton; }

private:
    Platform::Services m_services;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QCheckBox* m_newFolderButton = nullptr;
    QCheckBox* m_newFileButton = nullptr;
    QCheckBox* m_updatedFileButton = nullptr;
    QCheckBox* m_deletedFileButton = nullptr;
    QCheckBox* m_subfolderButton = nullptr;
    std::uint16_t m_emailSettings = 0;
    bool m_isFolder = false;
    Completion m_completion;
};

} // namespace VelLox::Gui
