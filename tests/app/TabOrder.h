#pragma once

#include <QAbstractItemView>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace VelLox::App::Test {

// The controls a Tab press reaches inside `root`, in its focus order, from the first after `root`.
inline QList<QWidget*> tabChain(QWidget* root)
{
    QList<QWidget*> chain;
    for (QWidget* next = root->nextInFocusChain(); next && next != root; next = next->nextInFocusChain()) {
        if (!root->isAncestorOf(next) || !next->isVisibleTo(root) || !next->isEnabled() ||
            !(next->focusPolicy() & Qt::TabFocus) || next->focusProxy())
            continue;
        if (chain.contains(next))
            break;
        chain << next;
    }
    return chain;
}

inline QString nameOf(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The steps of `chain` that go against reading order: to a row above, or leftwards on the same row (rows
// whose middles are within a few pixels count as one), each as "from then to".
inline QStringList tabOrderFaults(QWidget* root, const QList<QWidget*>& chain)
{
    constexpr int sameRowSlack = 6;
    QStringList faults;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QPoint before = chain[i - 1]->mapTo(root, QPoint(0, chain[i - 1]->height() / 2));
        const QPoint after = chain[i]->mapTo(root, QPoint(0, chain[i]->height() / 2));
        const bool sameRow = std::abs(after.y() - before.y()) <= sameRowSlack;
        if (!(sameRow ? after.x() > before.x() : after.y() > before.y()))
            faults << nameOf(chain[i - 1]) + QStringLiteral(" then ") + nameOf(chain[i]);
    }
    return faults;
}

inline QStringList namesOf(const QList<QWidget*>& chain)
{
    QStringList names;
    for (const QWidget* widget : chain)
        names << nameOf(widget);
    return names;
}

// The tables and trees shown in `root` that a Tab press, from their first row, does not leave: Tab must go
// on to the next control, the arrows being the way between rows. `root`'s window is the active one.
inline QStringList viewsHoldingTab(QWidget* root)
{
    QStringList holding;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(root) || !view->isEnabled() || !(view->focusPolicy() & Qt::TabFocus))
            continue;
        view->setFocus(Qt::TabFocusReason);
        if (view->model() && view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Tab);
        if (view->hasFocus())
            holding << nameOf(view);
    }
    return holding;
}

} // namespace VelLox::App::Test
