#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/transfer/CheckinTagPrompt.h"
#include "platform/Services.h"

#include "davlib/PropPatchProperties.h"

#include <QDialog>
#include <QTimer>
#include <QPointer>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <memory>

class QLabel;
class QPushButton;
class QWidget;

namespace VelLox::Gui {

class GuiDavClient;
class TagEditController;

// The tag and comment dialog of a check-in, an upload of new files, or a tag update: embeds the tag
// table, fills it from one document (waiting for fresh properties when they are stale) or from several,
// and gives the edited tags as a change set. Runs as a sheet on the window it is given, in a modal loop.
// Main thread; the refresh listener alone runs on the job-queue worker and only posts to the main thread.
class CheckinDialog : public QDialog
{
    Q_OBJECT

public:
    // Full properties older than this are refreshed before the tags are filled.
    static constexpr std::int64_t s_staleAge = 1800;

    explicit CheckinDialog(const Platform::Services& services, QWidget* parent = nullptr);
    ~CheckinDialog() override;

    // YES when the user pressed OK.
    bool runModalWithWindow(QWidget* window, GuiDavClient* client, const GuiDavFolderPtr& folder,
                            const GuiDavObjectPtr& document);
    bool runModalWithWindow(QWidget* window, GuiDavClient* client, const QList<GuiDavObjectPtr>& documents);
    // The rows as a change set; valid after OK.
    Properties::PropPatchProperties& getProperties();

    void setFileText(const QString& text);
    void setHeadingText(const QString& text);
    void addTags(const QStringList& tags) { m_tags += tags; }
    // Values the user gave on a try that failed: they take the place of the document's own.
    void setRememberedAnswers(const Properties::PropPatchProperties& answers) { m_remembered = answers; }
    void addGroup(const QString& name, int maxGroups, const QStringList& groupItems);

    void onOk();
    void onCancel();
    void onHelp();
    void updateControls();
    bool isWaitingForRefresh() const { return m_waitingForRefresh; }

    TagEditController* tagsController() const { return m_tagsController; }
    QPushButton* okButton() const { return m_okButton; }

    // The tag question of the processors and invokers, answered by this dialog.
    static CheckinTagPrompt tagPrompt(const Platform::Services& services);

private:
    void prepare(GuiDavClient* client, const GuiDavFolderPtr& folder);
    void fillTags(const GuiDavObjectPtr& document, GuiDavClient* client);
    // Connects the refresh listener and asks for the document's full properties (forced on a retry, since
    // a failed refresh leaves the document marked as fresh).
    void waitForRefresh(const GuiDavObjectPtr& document, GuiDavClient* client, bool force);
    void onDavObjectRefreshed(const GuiDavObjectPtr& document, GuiDavClient* client);
    void onRefreshFailed(const QString& reason);
    void onTryAgain();
    bool showDialogInWindow(QWidget* window);
    void disconnectListener();

    Platform::Services m_services;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QPushButton* m_tryAgainButton;
    QLabel* m_refreshStatusText;
    QLabel* m_headingTextBox;
    QLabel* m_filenamesTextBox;
    QWidget* m_setTagsContent;
    TagEditController* m_tagsController;
    Properties::PropPatchProperties m_properties;
    QStringList m_tags;
    Properties::PropPatchProperties m_remembered;
    QStringList m_groups;
    int m_maxGroups = 0;
    boost::signals2::connection m_tagListener;
    bool m_waitingForRefresh = false;
    // The last refresh failed: OK stays off until a retry reads the properties.
    bool m_refreshFailed = false;
    // Which wait a hand-over from the worker belongs to: one posted before a retry is stale.
    int m_refreshRound = 0;
    // Looks at the document itself while its values are awaited: a read that another request brought in,
    // or whose report went by before the dialog listened, still ends the wait.
    QTimer* m_freshnessPoll = nullptr;
    GuiDavObjectPtr m_refreshDocument;
    QPointer<GuiDavClient> m_refreshClient;
};

} // namespace VelLox::Gui
