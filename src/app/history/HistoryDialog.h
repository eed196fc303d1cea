#pragma once

#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/browser/ViewPaneDelegate.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"

#include <QPointer>

#include <functional>
#include <memory>

class QDialog;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
class HistoryDialogDoubleButton;
class TaskProcessor;
} // namespace VelLox::Gui

namespace VelLox::App {

class ViewPaneController;

// The Version History window of one document: its versions, newest first, with a graph column, and the
// buttons that act on the selected versions (Set to Latest, Quick Look, Compare, and the plain and
// footer-stamped Print, Download and Attach). While open it is a command controller of its own. The
// window is a top-level window over the main window; closing it calls the end block once. Main thread.
class HistoryDialog : public Gui::GuiActionController,
                      public Gui::ViewPaneDelegate,
                      public Gui::ContentPaneDataSourceDelegate
{
    Q_OBJECT

public:
    using OnEnd = std::function<void(HistoryDialog&)>;
    // Paths this long or longer are compared through a copy.
    static constexpr int s_longPath = 241;
    static QString autosaveName() { return QStringLiteral("vellox.HistoryDialog"); }
    // Where the window's frame is kept in the user defaults.
    static QString frameKey() { return QStringLiteral("NSWindow Frame ") + autosaveName(); }

    static std::shared_ptr<HistoryDialog> createWithDavClient(Gui::GuiDavClient* client,
                                                              const Gui::GuiDavDocumentPtr& document,
                                                              Gui::ProgressMonitor* progressWindow,
                                                              Gui::QuickLookController* qlController);
    HistoryDialog(Gui::GuiDavClient* client, const Gui::GuiDavDocumentPtr& document,
                  Gui::ProgressMonitor* progressWindow, Gui::QuickLookController* qlController);
    ~HistoryDialog() override;

    // Shows the window over `parent`; `onEnd` runs once, when it closes.
    void beginWithWindow(QWidget* parent, OnEnd onEnd);
    void close();

    void updateButtons();
    // Once Set to Latest has made its version and the list shows it: that version selected, in sight.
    void revealNewestVersion();
    void onPromote();
    void onQuicklook();
    void onCompare();
    void onPrintSegmented(int tag);
    void onDownloadSegmented(int tag);
    void onAttachSegmented(int tag);
    void onHelp();

    QDialog* window() const { return m_window; }
    ViewPaneController& viewPaneController() const { return *m_viewPaneController; }
    const Gui::GuiDavDocumentPtr& davDocument() const { return m_davDocument; }
    int numberOfSelectedRows() const { return int(selectedObjects().size()); }
    int numberOfRows() const;
    QList<Gui::SortDescriptor> sortDescriptors() const;
    bool printSpecial() const { return m_printSpecial; }
    // Read from the preferences when asked: they may have changed while the window was open.
    bool compareIsPossible() const;

    QPushButton* promoteButton() const { return m_promoteButton; }
    QPushButton* quickLookButton() const { return m_quickLookButton; }
    QPushButton* compareButton() const { return m_compareButton; }
    Gui::HistoryDialogDoubleButton* printSegmented() const { return m_printSegmented; }
    Gui::HistoryDialogDoubleButton* downloadSegmented() const { return m_downloadSegmented; }
    Gui::HistoryDialogDoubleButton* attachSegmented() const { return m_attachSegmented; }
    QPushButton* doneButton() const { return m_doneButton; }

    // Called when a Set to Latest run has ended: how many of its three steps completed without error.
    void setPromoteFinished(std::function<void(int stepsDone)> finished) { m_promoteFinished = std::move(finished); }

    // GuiActionController.
    void showProgress(const QString&) override {}
    void hideProgress() override {}
    bool addFolderTab(const Gui::GuiDavFolderPtr&) override { return false; }
    void forceRefresh() override;
    void expandFolder(const Gui::GuiDavFolderPtr& folder) override;
    void selectDavObject(const Gui::GuiDavObjectPtr& object) override;
    void showDavObject(const Gui::GuiDavObjectPtr& object) override;
    bool showingSearchResults() const override { return false; }
    Gui::GuiDavClient* davClient() const override { return m_davClient.data(); }
    Gui::GuiDavObjectPtr singleSelectedObjectOnly() const override;
    Gui::GuiDavObjectPtr singleObjectOrContainer() const override;
    Gui::GuiDavObjectPtr container() const override { return m_davDocument; }
    Gui::GuiDavFolderPtr singleCollection() const override { return nullptr; }
    Gui::GuiDavFolderPtr singleCollectionOrContainer() const override { return nullptr; }
    QList<Gui::GuiDavObjectPtr> selectedObjects() const override;
    // While it is open, this window: the questions and results of its commands come up over it and give the
    // keyboard back to it, where over the main window they left it behind that window.
    QWidget* mainWindow() const override
    {
        return m_window && m_window->isVisible() ? static_cast<QWidget*>(m_window.data()) : m_parentWindow.data();
    }
    Gui::ProgressMonitor* progressController() const override { return m_progressWindow; }
    Gui::DragTaskRunner* dragTaskRunner() override { return nullptr; }
    std::int32_t currentAction() const override { return m_currentAction; }
    void setCurrentAction(std::int32_t action) override { m_currentAction = action; }
    bool canCreateTab() const override { return false; }
    void onQuicklook(QObject*) override { onQuicklook(); }
    Gui::QuickLookController* quickLookController() const override { return m_qlController; }

    // ViewPaneDelegate.
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr&) override { return true; }
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override;
    bool addServerTab() override { return false; }
    bool addTabWithDataSource(const Gui::ContentPaneDataSourcePtr&) override { return false; }
    void updateContextMenu(QMenu*, Gui::GuiActionController*) override {}
    // The window's buttons stand in for a toolbar: a command whose run ended (a print) sets them again.
    void validateToolbar() override;
    void showProgressStatus(const QString&, const QString&) override {}
    void setQuickSearchText(const QString&) override {}
    void viewPaneDataSourceDidChange(QObject*, const Gui::ContentPaneDataSourcePtr&) override {}
    void viewPaneTitleDidChange(QObject*, const QString&) override {}
    void onBack() override {}

    // ContentPaneDataSourceDelegate.
    QObject* delegateObject() override { return this; }
    void onDataSourceChanged(Gui::ContentPaneDataSource*) override {}
    void onSearchFinished(Gui::SearchResults*) override {}
    void goBack() override {}
    void contentSourcePanelResized(Gui::ContentPaneDataSource*) override {}
    void showEnclosingFolderForDavObject(const Gui::GuiDavObjectPtr&) override {}
    void dataSourceTitleDidChange(Gui::ContentPaneDataSource*, const QString&) override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void arrangeButtonBar();

private:
    void buildWindow();
    void windowWillClose();
    void onObjectChange(const Gui::GuiDavObjectPtr& object);
    void startView(const QList<Gui::GuiDavObjectPtr>& versions);
    // The versions to compare: the second selected, then the first; or the one selected.
    QList<Gui::GuiDavObjectPtr> comparePair() const;
    QString cachePathOf(const Gui::GuiDavObjectPtr& version) const;
    // Fetches the version into the cache when it is not there, then runs `next`.
    void fetchThen(const Gui::GuiDavObjectPtr& version, std::function<void()> next);
    void onCompare2();
    void onCompare3();

    bool m_writeableLocalDocument = false;
    bool m_printSpecial = false;
    std::int32_t m_currentAction = 0;
    OnEnd m_onEndFunc;
    QPointer<Gui::GuiDavClient> m_davClient;
    Gui::GuiDavDocumentPtr m_davDocument;
    Gui::ProgressMonitor* m_progressWindow = nullptr;
    Gui::QuickLookController* m_qlController = nullptr;
    QPointer<QWidget> m_parentWindow;
    QPointer<QDialog> m_window;
    // The window's identity for the event filter, compared without a cast while it is being destroyed.
    const QObject* m_windowObject = nullptr;
    QPushButton* m_promoteButton = nullptr;
    QPushButton* m_quickLookButton = nullptr;
    QPushButton* m_compareButton = nullptr;
    Gui::HistoryDialogDoubleButton* m_printSegmented = nullptr;
    Gui::HistoryDialogDoubleButton* m_downloadSegmented = nullptr;
    Gui::HistoryDialogDoubleButton* m_attachSegmented = nullptr;
    QPushButton* m_doneButton = nullptr;
    QToolButton* m_helpButton = nullptr;
    // The button bar, its lines, and Done with Help, which go to a second line in a narrow window.
    QWidget* m_buttonBar = nullptr;
    QVBoxLayout* m_buttonLines = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QWidget* m_barEnd = nullptr;
    int m_oneLineWidth = 0;
    std::unique_ptr<ViewPaneController> m_viewPaneController;
    std::shared_ptr<Gui::TaskProcessor> m_processor;
    std::function<void(int)> m_promoteFinished;
    // After Set to Latest: the top row before it, until the new version has taken its place.
    Gui::GuiDavObjectPtr m_topBeforePromote;
    bool m_revealNewest = false;
    bool m_ended = false;
};

} // namespace VelLox::App
