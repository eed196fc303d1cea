#pragma once

#include "app/admin/GuiAuthObject.h"
#include "davlib/adminInterface/PermissionMessages.h"
#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QDialog>
#include <QPointer>

#include <list>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace VelLox::DavClient {
class GetPermissionsTask;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// One row of the permissions table: a group with its access as read, as edited and as it was when the
// row was last selected.
class PermissionGroupInfo
{
public:
    PermissionGroupInfo(GuiGroupPtr group, const AdminHttpInterface::PermissionInfo& permissions);

    const GuiGroupPtr& group() const { return m_group; }
    const AdminHttpInterface::PermissionInfo& oldPermissions() const { return m_oldPermissions; }
    const AdminHttpInterface::PermissionInfo& defaultPermissions() const { return m_oldPermissions; }
    const AdminHttpInterface::PermissionInfo& newPermissions() const { return m_newPermissions; }
    void setPermissions(const AdminHttpInterface::PermissionInfo& permissions) { m_newPermissions = permissions; }
    bool hasChanged() const { return !(m_newPermissions == m_oldPermissions); }
    void pushToTmp() { m_tmpPermissions = m_newPermissions; }
    void popFromTmp() { m_newPermissions = m_tmpPermissions; }
    void revert() { m_newPermissions = m_oldPermissions; }

private:
    GuiGroupPtr m_group;
    AdminHttpInterface::PermissionInfo m_oldPermissions;
    AdminHttpInterface::PermissionInfo m_newPermissions;
    AdminHttpInterface::PermissionInfo m_tmpPermissions;
};

using GroupPermissionList = std::list<std::shared_ptr<AdminHttpInterface::GroupPermissionInfo>>;

// The sheet that shows and changes the group permissions of one server object. The reading runs on the
// connection's job queue; its reply reaches the dialog on the main thread only while the dialog lives.
// Main thread.
class PermissionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PermissionsDialog(const Platform::Services& services, QWidget* parent = nullptr);
    ~PermissionsDialog() override;

    // Starts the reading and runs the sheet on `window` until it closes.
    void runModalWithWindow(QWidget* window, Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object);
    // The part of runModalWithWindow before the modal run (tests show the dialog themselves).
    void start(Gui::GuiDavClient* client, const Gui::GuiDavObjectPtr& object);

    void setPermissions(const GroupPermissionList& permissions);
    void onReadingFailed(const QString& message);
    void refresh();
    void tableViewSelectionDidChange();
    void onChangeDefault();
    void onChangeEdit();
    void onRevert();
    void onClose();
    void onHelp();

    // The text forms of a record, both ways.
    QString getPermissionForPermissionInfo(const AdminHttpInterface::PermissionInfo& info) const;
    static void setPermissionInfo(AdminHttpInterface::PermissionInfo& info, const QString& text);
    // What Close sends now (empty: nothing).
    GroupPermissionList changes() const;
    bool isLoaded() const { return m_loaded; }

    const std::vector<PermissionGroupInfo>& groups() const { return m_groups; }
    QTableWidget* groupTableView() const { return m_groupTableView; }
    QComboBox* defaultPermissions() const { return m_defaultPermissions; }
    QComboBox* editPermissions() const { return m_editPermissions; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* revertButton() const { return m_revertButton; }
    QLabel* folderNameText() const { return m_folderNameText; }

    static const QString& inheritText();
    static const QString& defaultText();
    static const QString& mixedText();
    static const QString& noAccessText();

private:
    void reloadTable();
    void showText(QComboBox* popup, const QString& text);
    void removeItem(QComboBox* popup, const QString& text);

    Platform::Services m_services;
    Gui::GuiDavClient* m_davClient = nullptr;
    Gui::GuiDavObjectPtr m_davObject;
    std::vector<PermissionGroupInfo> m_groups;
    QString m_defaultPermissionOnLoad;
    bool m_loaded = false;
    bool m_closing = false;
    std::shared_ptr<const QPointer<PermissionsDialog>> m_self;
    // The task holds its monitors weakly: the reading's monitor lives as long as the dialog.
    std::shared_ptr<void> m_readMonitor;

    QTableWidget* m_groupTableView = nullptr;
    QLabel* m_folderNameText = nullptr;
    QComboBox* m_defaultPermissions = nullptr;
    QComboBox* m_editPermissions = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_revertButton = nullptr;
    QPushButton* m_helpButton = nullptr;
};

} // namespace VelLox::App
