#pragma once

#include "app/browser/DetailTab.h"
#include "app/details/DetailCommonTagViewBase.h"
#include "app/details/DetailGroupedTagView.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace VelLox::Gui {
class PaletteSection;
} // namespace VelLox::Gui

namespace VelLox::App {

// The detail pane's "Details" tab: for a document or version its common facts over a closed "Extended File
// Info" section, for a folder its facts over an open "Full Details" section; the section never repeats a
// tag the facts show. Everything is rebuilt at each reload once the view exists. Main thread.
class DetailTabDetails : public QObject, public DetailTab
{
    Q_OBJECT

public:
    static constexpr int SectionGap = 12;

    explicit DetailTabDetails(QuickLookSource delegate = {}, QObject* parent = nullptr);
    ~DetailTabDetails() override;

    // The detail pane's tab list: this tab, its attachments previewed in the pane's Quick Look controller.
    static DetailTabList makeTabs(DetailTabDelegate* delegate);

    // Either may be null. Builds only once the view exists; the first view() builds the last one stored.
    void reloadWithDavObject(const Gui::GuiDavObjectPtr& object, Gui::GuiDavClient* client) override;
    QWidget* view() override;
    bool canEnable() const override { return true; }
    QString title() const override { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    DetailTabDelegate* delegate() const override { return m_paneDelegate; }
    void setDelegate(DetailTabDelegate* delegate) override { m_paneDelegate = delegate; }
    const QuickLookSource& quickLookSource() const { return m_delegate; }
    void setQuickLookSource(QuickLookSource source) { m_delegate = std::move(source); }

    void loadView();
    void setupView();
    void setupDocument();
    void setupVersion() { setupDocument(); }
    void setupCollection();
    void addSections(const QList<Gui::PaletteSection*>& sections);
    void addSubview(QWidget* view);

    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* containerView() const { return m_containerView; }
    QWidget* lastView() const { return m_lastView; }
    const Gui::GuiDavObjectPtr& davObject() const { return m_davObject; }
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    // The common view of the last build, null when none.
    DetailCommonTagViewBase* commonView() const { return m_commonView; }
    // The list of further tags of the last build, null when none.
    DetailGroupedTagView* groupedView() const { return m_groupedView; }

private:
    void clearContainer();
    // The common view, then a palette section of the further tags in the given state.
    void setupWith(DetailCommonTagViewBase* common, const QString& sectionTitle, int state);

    QString m_title;
    QuickLookSource m_delegate;
    DetailTabDelegate* m_paneDelegate = nullptr;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_containerView;
    QPointer<QVBoxLayout> m_stack;
    QPointer<QWidget> m_lastView;
    Gui::GuiDavObjectPtr m_davObject;
    QPointer<Gui::GuiDavClient> m_davClient;
    QPointer<DetailCommonTagViewBase> m_commonView;
    QPointer<DetailGroupedTagView> m_groupedView;
    // What the current build made: removed with it at the next reload.
    QList<QPointer<QObject>> m_built;
};

} // namespace VelLox::App
