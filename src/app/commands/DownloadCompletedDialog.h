#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// Offers to open what a download or check-out fetched: with the chosen application (one document), or
// the working folder in the file manager. A lone document opens at once in its default application when
// the preferences allow it, without the dialog. Window-modal on the parent's window; deletes itself once
// its completion has run. Main thread.
class DownloadCompletedDialog : public QDialog
{
    Q_OBJECT

public:
    // The button that closed the dialog; NotShown when the file was opened without it.
    enum Code { NotShown = -1, OkCode = 0, OpenCode = 1, FolderCode = 2 };
    using Completion = std::function<void(int code)>;

    static DownloadCompletedDialog* create(const Platform::Services& services);
    explicit DownloadCompletedDialog(const Platform::Services& services);
    ~DownloadCompletedDialog() override;

    // `paths`: server path → the local path the run chose (may be empty); `action`: the processor's
    // past-tense verb. Shows the dialog and returns at once, or opens the file, calls `completion` with
    // NotShown and deletes the dialog. `completion` runs on the main thread when the dialog is done.
    void runModalWithWindow(QWidget* parent, Gui::GuiDavClient* client,
                            const QList<Gui::GuiDavObjectPtr>& objects, const QHash<QString, QString>& paths,
                            const QString& action, Completion completion);
    // Made, run and forgotten; the dialog when it is showing, else null.
    static DownloadCompletedDialog* run(QWidget* parent, Gui::GuiDavClient* client,
                                        const QList<Gui::GuiDavObjectPtr>& objects,
                                        const QHash<QString, QString>& paths, const QString& action,
                                        Completion completion = {});

    void populateApplications(const QString& path);
    void addApplication(const Platform::DesktopApplication& application, bool isDefault);
    void clearApplications();

    void onOk();
    void onOpen();
    void onFolder();

    // A file that runs code when "opened": an execute bit, a desktop entry, or a program or script type.
    // Such a file is never opened without the user choosing the application.
    static bool isExecutable(const QString& path);

    QLabel* introText() const { return m_introText; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* openButton() const { return m_openButton; }
    QPushButton* folderButton() const { return m_folderButton; }
    QComboBox* appChooserButton() const { return m_appChooserButton; }
    const QList<Platform::DesktopApplication>& applications() const { return m_applications; }

protected:
    void done(int code) override;

private:
    void setOpenEnabled(bool enabled);
    bool openWithoutDialog(const Gui::GuiDavObjectPtr& object);
    void addToIntro(const QString& text);

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_client;
    QList<Gui::GuiDavObjectPtr> m_objects;
    QString m_path;
    Completion m_completion;
    QLabel* m_icon = nullptr;
    QLabel* m_introText = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_folderButton = nullptr;
    QComboBox* m_appChooserButton = nullptr;
    // The pop-up's entries, in its order.
    QList<Platform::DesktopApplication> m_applications;
};

} // namespace VelLox::App
