#pragma once

#include "app/browser/DetailTab.h"
#include "guilib/commands/GuiActionController.h"

#include "platform/Preview.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace VelLox::DavClient {
class DavClientException;
class DavCollection;
class MonitoredTask;
class TaskMonitor;
} // namespace VelLox::DavClient

namespace VelLox::Gui {
class DavObjectQuickViewItem;
} // namespace VelLox::Gui

namespace VelLox::App {

// The backdrop of the information card.
class DetailFolderBackgroundView : public QWidget
{
public:
    using QWidget::QWidget;
};

// The detail pane under the content list: on the left the information tabs with "Open to View" and "Open
// to Edit" level with them, on the right a preview of the document or version, or a card for a folder (and
// for a document too large to preview or when the download quota is used up). The content pane hands it the
// object to show and every object change; while hidden it only remembers the object. It is the command
// controller of its two buttons. Main thread; its preview downloads report from the job-queue worker through
// the main thread, and not at all once the pane is gone.
class DetailController : public Gui::GuiActionController, public DetailTabDelegate
{
    Q_OBJECT

public:
    // The tabs every new pane gets; none until the application installs a factory.
    static void setTabFactory(DetailTabFactory factory);

    // `delegate` is the content pane, held weakly.
    explicit DetailController(Gui::GuiActionController* delegate, QObject* parent = nullptr);
    ~DetailController() override;

    // Built on first use. Its owner's widget tree may take it; the pane then deletes it no more.
    QWidget* view();
    bool hidden() const;
    // Showing hands the stored object over again and puts the focus on the default button.
    void setHidden(bool hidden);
    // The object to show (may be null) of this connection.
    void setDavObject(const Gui::GuiDavObjectPtr& object, Gui::GuiDavClient* client);
    void onDavObjectChanged(const Gui::GuiDavObjectPtr& object);
    // Makes one of the buttons the default (Return) button for a double-click action code.
    void highlightAction(qint64 action);
    void setKeyboardFocus();

    const Gui::GuiDavObjectPtr& parentDavObject() const { return m_parentDavObject; }
    const Gui::GuiDavObjectPtr& viewedDavObject() const { return m_viewedDavObject; }
    void setViewedDavObject(const Gui::GuiDavObjectPtr& object);
    bool wantFocus() const { return m_wantFocus; }
    void setWantFocus(bool want) { m_wantFocus = want; }
    const std::optional<QString>& lastPreviewVersion() const { return m_lastPreviewVersion; }

    void updatePreview();
    void updateDocumentToolbar();
    void updateFolderInformation();
    // The size of everything below the folder, when every folder of it has been listed; else none.
    static std::optional<long long> listedSize(const std::shared_ptr<DavClient::DavCollection>& folder);
    void updateInformation(const QString& title, const QString& info);
    void onViewDocument();
    void onEditDocument();

    // The parts tests and the splitter look at.
    Platform::PreviewView* previewView() const { return m_previewView; }
    QProgressBar* previewBusyIndicator() const { return m_previewBusyIndicator; }
    QWidget* folderInfoView() const { return m_folderInfoView; }
    QLabel* folderInformationView() const { return m_folderInformationView; }
    QPushButton* editButton() const { return m_editButton; }
    QPushButton* viewButton() const { return m_viewButton; }
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    QTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* tabView() const { return m_tabView; }
    const DetailTabList& tabs() const { return m_tabs; }
    // The smallest height that shows the tab row and the buttons.
    int fittingHeight() const;

    // The command controller.
    void showProgress(const QString& text) override;
    void hideProgress() override;
    bool addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    void forceRefresh() override {}
    void expandFolder(const Gui::GuiDavFolderPtr&) override {}
    void selectDavObject(const Gui::GuiDavObjectPtr&) override {}
    void showDavObject(const Gui::GuiDavObjectPtr&) override {}
    bool showingSearchResults() const override;
    Gui::GuiDavClient* davClient() const override;
    Gui::GuiDavObjectPtr singleSelectedObjectOnly() const override { return m_viewedDavObject; }
    Gui::GuiDavObjectPtr singleObjectOrContainer() const override { return m_viewedDavObject; }
    Gui::GuiDavObjectPtr container() const override { return m_parentDavObject; }
    Gui::GuiDavFolderPtr singleCollection() const override;
    Gui::GuiDavFolderPtr singleCollectionOrContainer() const override { return singleCollection(); }
    QList<Gui::GuiDavObjectPtr> selectedObjects() const override;
    QWidget* mainWindow() const override;
    Gui::ProgressMonitor* progressController() const override;
    Gui::DragTaskRunner* dragTaskRunner() override;
    std::int32_t currentAction() const override { return 0; }
    void setCurrentAction(std::int32_t action) override;
    bool canCreateTab() const override { return false; }
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override;

private:
    class PreviewMonitor;
    class PreviewItem;

    void loadView();
    QWidget* buildLeftPane();
    QWidget* buildRightPane();
    QPushButton* createToolbarButton(const QString& title, const QString& image);
    void setupDocumentToolbar();
    void setupFolder();
    void setButtons(const QList<QPushButton*>& buttons);
    void showCard(bool card);
    void clearDefaultButton();
    void reloadTabs();
    void updateTabBar();
    void ensurePreviewView();
    void startBusyIndicator();
    void stopBusyIndicator();
    void onTaskError(const QString& title, const QString& message, const QString& extra);
    void onTaskComplete();

    std::shared_ptr<DavClient::TaskMonitor> m_quicklookMonitor;
    // What the monitor reports to: it reaches this pane on the main thread while the pane lives.
    std::shared_ptr<PreviewMonitor> m_monitorTarget;
    bool m_wantFocus = false;
    bool m_hidden = false;
    Gui::GuiDavObjectPtr m_parentDavObject;
    Gui::GuiDavObjectPtr m_viewedDavObject;
    QPointer<Gui::GuiDavClient> m_davClient;
    QPointer<Gui::GuiActionController> m_delegate;
    QPointer<QWidget> m_view;
    QPointer<Platform::PreviewView> m_previewView;
    std::unique_ptr<PreviewItem> m_previewItem;
    std::optional<QString> m_lastPreviewVersion;
    QProgressBar* m_previewBusyIndicator = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_rightPane = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QWidget* m_buttonBar = nullptr;
    QWidget* m_folderInfoView = nullptr;
    QLabel* m_folderInformationView = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_viewButton = nullptr;
    QList<QPushButton*> m_buttons;
    DetailTabList m_tabs;
};

} // namespace VelLox::App
