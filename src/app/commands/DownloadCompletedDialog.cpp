/*
 * Tells the user how a download ended and offers to open the result: the one document, or the
 * folder that holds it. run makes the dialog and runModalWithWindow fills it: the local path, the
 * wording and the list of applications, and it may open a lone document straight away instead of
 * showing anything. m_path, set there, is what the open and folder buttons later work from. The
 * chooser and m_applications are filled and emptied together, so an index into one fits the other.
 * Buttons and early exits alike end in done, which passes the code to the completion.
 */
#include "app/commands/DownloadCompletedDialog.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/prefs/PreferenceController.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Types whose default "application" runs the file's own code: programs, installers of programs, scripts.
const char* const s_executableTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/x-appimage",
    "text/x-python",
    "text/x-python3",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "application/x-csh",
    "application/x-tcl",
    "text/x-tcl",
    "application/x-powershell",
    "application/x-bat",
};

} // namespace

DownloadCompletedDialog* DownloadCompletedDialog::create(const Platform::Services& services)
{
    return new DownloadCompletedDialog(services);
}

// Builds the widgets with no message and no applications; runModalWithWindow supplies both, and
// the parent window as well.
DownloadCompletedDialog::DownloadCompletedDialog(const Platform::Services& services) : m_services(services)
{
    setObjectName(QStringLiteral("DownloadCompletedDialog"));
    setWindowTitle(tr("Download Completed"));
    setWindowModality(Qt::WindowModal);

    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setAlignment(Qt::AlignTop);
    m_introText = new QLabel;
    m_introText->setObjectName(QStringLiteral("introText"));
    m_introText->setWordWrap(true);
    // File names go into this text, so it is plain: a name such as "<b>x" shows as it is instead
    // of being read as markup.
    m_introText->setTextFormat(Qt::PlainText);
    m_introText->setMinimumWidth(340);
    m_introText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* openWith = new QLabel(tr("Open with:"));
    m_appChooserButton = new QComboBox;
    m_appChooserButton->setObjectName(QStringLiteral("appChooserButton"));
    m_appChooserButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_appChooserButton->setMinimumContentsLength(18);
    openWith->setBuddy(m_appChooserButton);
    m_openButton = new QPushButton(tr("&Open"));
    m_openButton->setObjectName(QStringLiteral("openButton"));
    // A focused push button in a dialog takes over Enter unless this is off. With it off here and
    // on Open Folder, Enter keeps going to OK.
    m_openButton->setAutoDefault(false);
    m_folderButton = new QPushButton(tr("Open &Folder"));
    m_folderButton->setObjectName(QStringLiteral("folderButton"));
    m_folderButton->setAutoDefault(false);
    m_okButton = new QPushButton(tr("OK"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(m_icon);
    top->addWidget(m_introText, 1);
    auto* chooser = new QHBoxLayout;
    chooser->addWidget(openWith);
    chooser->addWidget(m_appChooserButton, 1);
    chooser->addWidget(m_openButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_folderButton);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    // The widgets and inner layouts were made without a parent; joining the dialog's own layout
    // hands them to the dialog, which deletes them with itself.
    layout->addLayout(top);
    layout->addLayout(chooser);
    layout->addLayout(buttons);
    // The window keeps to the layout's size hint, so it grows when addToIntro lengthens the text,
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okButton, &QPushButton::clicked, this, &DownloadCompletedDialog::onOk);
    connect(m_openButton, &QPushButton::clicked, this, &DownloadCompletedDialog::onOpen);
    connect(m_folderButton, &QPushButton::clicked, this, &DownloadCompletedDialog::onFolder);
    setTabOrder(m_appChooserButton, m_openButton);
    setTabOrder(m_openButton, m_folderButton);
    setTabOrder(m_folderButton, m_okButton);
}

DownloadCompletedDialog::~DownloadCompletedDialog()
{
    // The chooser is still alive here: child widgets are deleted later, by the base class
    // destructor.
    clearApplications();
}

DownloadCompletedDialog* DownloadCompletedDialog::run(QWidget* parent, GuiDavClient* client,
                                                      const QList<GuiDavObjectPtr>& objects,
                                                      const QHash<QString, QString>& paths,
                                                      const QString& action, Completion completion)
{
    // Without a client there are no services to build the dialog from; nothing is made and the
    // completion is not called.
    if (!client)
        return nullptr;
    // A guarded pointer, because the dialog deletes itself and the completion may already have run
    // by the time the next call returns.
    QPointer<DownloadCompletedDialog> dialog = create(client->services());
    dialog->runModalWithWindow(parent, client, objects, paths, action, std::move(completion));
    // After a file was opened without the dialog the object may still exist, waiting for its
    // deferred deletion, so visibility decides what the caller gets.
    return dialog && dialog->isVisible() ? dialog.data() : nullptr;
}

void DownloadCompletedDialog::runModalWithWindow(QWidget* parent, GuiDavClient* client,
                                                 const QList<GuiDavObjectPtr>& objects,
                                                 const QHash<QString, QString>& paths, const QString& action,
                                                 Completion completion)
{
    // Stored before the first early exit, since done takes the completion from this member.
    m_completion = std::move(completion);
    m_client = client;
    m_objects = objects;
    setAttribute(Qt::WA_DeleteOnClose);
    if (objects.isEmpty() || !client) {
        NorvikLog(9, "No objects were passed to runModalWithWindow");
        done(NotShown);
        return;
    }
    const GuiDavObjectPtr& first = objects.first();
    const bool downloaded = first->getDownloaded();
    m_path = paths.value(first->path());
    // The run named no local path for this object, so the client's own mapping is used.
    if (m_path.isEmpty())
        m_path = client->viewPathOfDavObject(first);
    const QString name = QFileInfo(m_path).fileName();
    // A run that found every document's local copy current fetched nothing: it is not called a download.
    const bool fetched = std::any_of(objects.begin(), objects.end(), [](const GuiDavObjectPtr& object) {
        // A folder counts as fetched whatever its own flag says, so the "already held" title is
        // left to selections made of documents alone.
        return object->isCollection() || object->getDownloaded();
    });
    setWindowTitle(fetched ? tr("Download Completed") : tr("Already Held Locally"));

    if (objects.size() > 1 || first->isCollection()) {
        // The count comes from the paths, not from the selection: one folder that brought 12 files
        // reads "12 files were ...", and a folder that brought one gets the singular sentence.
        const QString text =
            !fetched
                ? QStringLiteral("%1 files already held locally.\n\nTo open the folder in the file manager "
                                 "click 'Open Folder' below")
                      .arg(paths.size())
            : paths.size() == 1
                ? QStringLiteral(
                      "1 file was %1.\n\nTo open the folder in the file manager click 'Open Folder' below")
                      .arg(action)
                : QStringLiteral(
                      "%1 files were %2.\n\nTo open the folder in the file manager click 'Open Folder' below")
                      .arg(paths.size())
                      .arg(action);
        m_introText->setText(text);
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(48, 48));
        setOpenEnabled(false);
    } else {
        // Name and action are filled in by one arg call, so a file called "a%2.txt" keeps its
        // "%2"; two chained calls would put the action into the name.
        m_introText->setText(
            downloaded
                ? QStringLiteral("File %1 was %2 successfully.  To open it select one of the options below")
                      .arg(name, action)
                : QStringLiteral("%1 already held locally.  To open it select one of the options below")
                      .arg(name));
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(48, 48));
        // Must come before populateApplications, which switches the controls off again when the
        // file has no default application.
        setOpenEnabled(true);
        populateApplications(m_path);
        // Needs the chooser already filled: it reads the enabled state and the first entry.
        if (openWithoutDialog(first)) {
            done(NotShown);
            return;
        }
    }
    // The flags are passed again because setParent without them would turn the dialog into a plain
    // child widget inside the parent's window.
    if (parent)
        setParent(parent->window(), windowFlags());
    // Returns at once; the user's choice arrives later through done.
    open();
}

// Returns true when the default application took the file, and the caller then skips the dialog.
// Each false leaves the dialog to be shown, the last two with a sentence added that explains why.
bool DownloadCompletedDialog::openWithoutDialog(const GuiDavObjectPtr& object)
{
    if (!PreferenceController::runDefaultApplication())
        return false;
    if (m_path.toLower().endsWith(QStringLiteral(".zip")))
        return false;
    if (PreferenceController::quicklookEmail() && isDavObjectEmail(object))
        return false;
    // A downloaded program would run with the user's rights at a double-click: the user chooses.
    if (isExecutable(m_path))
        return false;
    // The file was meant to open by itself: when it cannot, the dialog says why it is shown.
    if (!m_appChooserButton->isEnabled()) {
        addToIntro(QStringLiteral("No application on this computer opens this file: open its folder to "
                                  "choose one."));
        return false;
    }
    // A negative result means the application did not start.
    if (OCUtils::openFileWithDefaultApplication(m_services, m_path) >= 0)
        return true;
    // Entry 0 is the default application, as populateApplications adds it first. Its mark is cut
    // off for the message: "Viewer (default)" gives "Viewer did not start".
    addToIntro(QStringLiteral("%1 did not start: choose another application or open its folder.")
                   .arg(m_appChooserButton->itemText(0).remove(QStringLiteral(" (default)"))));
    return false;
}

void DownloadCompletedDialog::addToIntro(const QString& text)
{
    m_introText->setText(m_introText->text() + QStringLiteral("\n\n") + text);
}

void DownloadCompletedDialog::setOpenEnabled(bool enabled)
{
    m_openButton->setEnabled(enabled);
    m_appChooserButton->setEnabled(enabled);
}

// Puts the default application first, which also makes it the current entry of the emptied
// chooser, then the others in the workspace's order. With a as default and b, a, c from the
// workspace the entries are a, b, c. Without a default the list stays empty and the controls are
// off.
void DownloadCompletedDialog::populateApplications(const QString& path)
{
    clearApplications();
    const auto defaultApplication = OCUtils::getDefaultApplicationForFile(m_services, path);
    if (!defaultApplication) {
        setOpenEnabled(false);
        return;
    }
    addApplication(*defaultApplication, true);
    if (!m_services.workspace)
        return;
    for (const auto& application : m_services.workspace->applicationsForFile(path))
        if (application.id != defaultApplication->id)
            addApplication(application, false);
}

void DownloadCompletedDialog::addApplication(const Platform::DesktopApplication& application, bool isDefault)
{
    // An application without a name is shown by its id less the last suffix:
    // "org.x.viewer.desktop" becomes "org.x.viewer".
    QString title =
        application.name.isEmpty() ? QFileInfo(application.id).completeBaseName() : application.name;
    if (isDefault)
        title += QStringLiteral(" (default)");
    // Both appends belong together; onOpen uses the chooser's index to look up the application.
    m_appChooserButton->addItem(title);
    m_applications.append(application);
}

void DownloadCompletedDialog::clearApplications()
{
    m_appChooserButton->clear();
    m_applications.clear();
}

void DownloadCompletedDialog::onOk()
{
    done(OkCode);
}

void DownloadCompletedDialog::onOpen()
{
    const int chosen = m_appChooserButton->currentIndex();
    // The index is -1 when the chooser is empty. The lookup has to come before done, which clears
    // the list.
    if (chosen >= 0 && chosen < m_applications.size())
        OCUtils::openFile(m_services, m_path, m_applications.at(chosen));
    done(OpenCode);
}

// A single folder opens itself; otherwise the folder around m_path opens, so "/w/a/b.txt" gives
// "/w/a". For several objects that is the place of the first one. If the client has gone, the
// folder stays empty and the failure is logged.
void DownloadCompletedDialog::onFolder()
{
    QString folder;
    if (m_client && !m_objects.isEmpty()) {
        const GuiDavObjectPtr& first = m_objects.first();
        // A version's copy is not in its document's folder: the folder shown is the one the copy is in.
        folder = m_objects.size() == 1 && first->isCollection() ? m_client->localPathOfDavObject(first)
                 : !m_path.isEmpty()                             ? QFileInfo(m_path).absolutePath()
                                                                 : m_client->localFolderOfDavObject(first);
    }
    const QUrl url = QUrl::fromLocalFile(folder);
    if (folder.isEmpty() || !url.isValid())
        NorvikLog(9, "Failed to get CFURLRef for '{}'", folder);
    else if (!m_services.workspace || !m_services.workspace->openUrl(url))
        NorvikLog(9, "Failed to launch folder: err={}", -1);
    // The dialog closes even if the file manager could not be started.
    done(FolderCode);
}

// The way out for buttons and early exits, and for Escape, which QDialog turns into code 0, so the
// completion sees it as OkCode.
void DownloadCompletedDialog::done(int code)
{
    clearApplications();
    // Taken out of the member first, so that a second call of done finds nothing left to run.
    const Completion completion = std::exchange(m_completion, nullptr);
    // QDialog gets Rejected (0) in place of NotShown (-1), while the completion below still gets
    // -1. Closing first means the dialog is already hidden when the completion runs.
    QDialog::done(code < 0 ? QDialog::Rejected : code);
    if (completion)
        completion(code);
    // Deferred, because runModalWithWindow is still running on this object when it ends with
    // NotShown.
    if (code == NotShown)
        deleteLater();
}

bool DownloadCompletedDialog::isExecutable(const QString& path)
{
    const QFileInfo info(path);
    // Limited to regular files: on a directory the execute bit only means that it may be entered.
    if (info.isFile() && (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther | QFileDevice::ExeUser)))
        return true;
    // Decided by the suffix, so a desktop entry counts even without an execute bit.
    if (path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        return true;
    // Catches scripts without an execute bit, such as a "run.sh" recognised as a shell script.
    // inherits also matches types derived from a listed one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* name : s_executableTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

} // namespace VelLox::App
