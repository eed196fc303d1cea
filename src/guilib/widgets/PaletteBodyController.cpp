/*
 * Builds a section's body view on demand and opens or closes it by showing and hiding it or by
 * animating its maximum height. Loading the view measures it once, and that expanded height is the
 * target of later opening animations.
 */
#include "guilib/widgets/PaletteBodyController.h"

#include <QPropertyAnimation>

namespace VelLox::Gui {

PaletteBodyController::PaletteBodyController(QObject* parent) : QObject(parent) {}

PaletteBodyController::~PaletteBodyController()
{
    // The view belongs to the palette's stack once laid out; one never laid out is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* PaletteBodyController::view()
{
    if (!m_view) {
        // The pointer is set before viewDidLoad runs, because that method and setHeightConstraint
        // work on m_view directly.
        m_view = makeView();
        viewDidLoad();
    }
    return m_view;
}

QWidget* PaletteBodyController::makeView()
{
    return new QWidget;
}

void PaletteBodyController::viewDidLoad()
{
    // A height set explicitly by makeView wins; otherwise the size hint decides.
    const int height = m_view->height() > 0 && m_view->testAttribute(Qt::WA_Resized)
                           ? m_view->height()
                           : m_view->sizeHint().height();
    m_expandedHeight = height;
    setHeightConstraint(height);
}

int PaletteBodyController::heightConstraint() const
{
    return m_view ? m_view->maximumHeight() : 0;
}

// Needs a loaded view. The minimum goes to 0 because Qt lets a minimum height override a smaller
// maximum, which would stop the body from closing.
void PaletteBodyController::setHeightConstraint(int height)
{
    m_view->setMinimumHeight(0);
    m_view->setMaximumHeight(height);
}

void PaletteBodyController::updateState(int state, bool animated)
{
    QWidget* body = view();
    if (!animated) {
        body->setVisible(state != 0);
        return;
    }
    if (state == 1)
        body->show();
    // Stopping midway does not emit finished, so an interrupted close does not hide the body. The
    // next run starts at the height reached: 45 on the way down from 120 reopens from 45 to 120.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(body, "maximumHeight", this);
    m_animation->setDuration(AnimationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setStartValue(body->maximumHeight());
    m_animation->setEndValue(state == 1 ? int(m_expandedHeight) : 0);
    connect(m_animation, &QPropertyAnimation::finished, this, [this, body, state] {
        if (state == 0)
            body->hide();
    });
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace VelLox::Gui
