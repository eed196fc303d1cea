/*
 * Builds the scrolling page of facts about one object and rebuilds it whole each time an object is
 * set. view() makes the scroll area on first demand; loadView() ends in reloadWithDavObject(),
 * which clears the previous build and lets setupView() choose a layout by the object's kind.
 * setupWith() then stacks the common facts over a palette section through addSubview(). The
 * controllers and stacked views of a build are noted in m_built, the list clearContainer() deletes
 * from.
 */
#include "app/details/DetailTabDetails.h"

#include "app/browser/DetailController.h"
#include "app/details/DetailColours.h"
#include "app/details/DetailFolderTagView.h"
#include "app/details/DetailGroupedTagView.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/widgets/FlippedView.h"
#include "guilib/widgets/PaletteController.h"
#include "guilib/widgets/PaletteSection.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace VelLox::App {

using namespace Gui;

namespace {

constexpr int InitialWidth = 320;
constexpr int InitialHeight = 200;

} // namespace

DetailTabDetails::DetailTabDetails(QuickLookSource delegate, QObject* parent)
    : QObject(parent), m_title(tr("Details")), m_delegate(std::move(delegate))
{
    setObjectName(QStringLiteral("DetailTabDetails"));
}

DetailTabList DetailTabDetails::makeTabs(DetailTabDelegate* delegate)
{
    // The closure looks the pane up at each call and holds it weakly, so a tab that outlives its
    // pane gets null. A delegate that is not a DetailController gives null as well.
    QPointer<DetailController> pane(dynamic_cast<DetailController*>(delegate));
    auto tab = std::make_unique<DetailTabDetails>([pane] { return pane ? pane->quickLookController() : nullptr; });
    tab->setDelegate(delegate);
    DetailTabList tabs;
    tabs.push_back(std::move(tab));
    return tabs;
}

DetailTabDetails::~DetailTabDetails()
{
    clearContainer();
    // Once placed in a parent widget, the scroll area belongs to that parent; only one that was
    // never placed, or was taken out again, is deleted here.
    if (m_scrollView && !m_scrollView->parent())
        delete m_scrollView;
}

QWidget* DetailTabDetails::view()
{
    if (!m_scrollView)
        loadView();
    return m_scrollView;
}

void DetailTabDetails::loadView()
{
    m_scrollView = new QScrollArea;
    m_scrollView->setObjectName(QStringLiteral("detailsScrollView"));
    m_scrollView->resize(InitialWidth, InitialHeight);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    QPalette palette = m_scrollView->palette();
    palette.setColor(QPalette::Window, DetailColours::ground(palette));
    m_scrollView->setPalette(palette);
    m_scrollView->setAutoFillBackground(true);
    m_containerView = new FlippedView;
    m_containerView->setObjectName(QStringLiteral("detailsContainer"));
    m_containerView->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_containerView);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    m_stack->addStretch(1);
    m_scrollView->setWidget(m_containerView);
    m_scrollView->viewport()->setAutoFillBackground(false);
    // Comes last: the reload returns early while there is no scroll area, and it inserts into the
    // stack made above. It also brings up an object that was set before the view existed.
    reloadWithDavObject(m_davObject, m_davClient);
}

void DetailTabDetails::clearContainer()
{
    // The gaps go; the closing stretch stays.
    while (m_stack && m_stack->count() > 1)
        delete m_stack->takeAt(0);
    // Deleting a layout item leaves its widget alive, so the widgets go here. If deleting a
    // controller has already taken its view along, the QPointer reads null and the delete does
    // nothing.
    for (const QPointer<QObject>& object : std::as_const(m_built))
        delete object.data();
    m_built.clear();
    m_lastView = nullptr;
    m_commonView = nullptr;
}

void DetailTabDetails::reloadWithDavObject(const GuiDavObjectPtr& object, GuiDavClient* client)
{
    m_davObject = object;
    m_davClient = client;
    if (!m_scrollView)
        return;
    clearContainer();
    setupView();
}

void DetailTabDetails::setupView()
{
    // Without an object the page stays empty, since the previous build is already cleared.
    if (!m_davObject)
        return;
    if (m_davObject->isDocument())
        setupDocument();
    else if (m_davObject->isCollection())
        setupCollection();
    else if (m_davObject->isDocumentVersion())
        setupVersion();
}

void DetailTabDetails::setupDocument()
{
    setupWith(new DocumentDetailCommonTagView(m_davClient, m_davObject, m_delegate), tr("Extended File Info"), 0);
}

void DetailTabDetails::setupCollection()
{
    setupWith(new DetailFolderTagView(m_davClient, m_davObject, m_delegate), tr("Full Details"), 1);
}

void DetailTabDetails::setupWith(DetailCommonTagViewBase* common, const QString& sectionTitle, int state)
{
    m_built.append(common);
    m_commonView = common;
    addSubview(common->view());
    // The list below leaves out what the facts above show; it is built when the section makes its view.
    auto* grouped = new DetailGroupedTagView(m_davClient, m_davObject);
    grouped->setIsGrouped(false);
    m_groupedView = grouped;
    // The filter runs after this method has returned, so it holds the facts weakly; once they are
    // gone it lets every tag through.
    QPointer<DetailCommonTagViewBase> shown(common);
    grouped->setFilter(
        [shown](const OCPropertyDef& definition) { return !shown || !shown->containsTag(definition.tagName()); });
    auto* section = new PaletteSection(grouped, sectionTitle, state);
    section->setState(state);
    addSections({section});
}

void DetailTabDetails::addSections(const QList<PaletteSection*>& sections)
{
    auto* palette = new PaletteController;
    m_built.append(palette);
    addSubview(palette->view());
    for (PaletteSection* section : sections)
        palette->addSection(section);
}

void DetailTabDetails::addSubview(QWidget* view)
{
    // Before the closing stretch; the gap only between two views.
    const int index = m_stack->count() - 1;
    // The stretch is always the last item, so views go in at count - 1, and that is read again
    // because the gap shifts it. With one view and the stretch the count is 2: the gap goes in at
    // 1, the count becomes 3 and the new view goes in at 2, giving view, gap, view, stretch.
    if (m_lastView)
        m_stack->insertSpacing(index, SectionGap);
    m_stack->insertWidget(m_stack->count() - 1, view);
    m_built.append(view);
    m_lastView = view;
}

} // namespace VelLox::App
