#pragma once

#include "app/browser/DetailController.h"
#include "app/browser/DetailTab.h"
#include "guilib/model/GuiDavObject.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>

namespace VelLox::App::Test {

// A detail tab that records the objects it was asked to show and shows their names.
class FakeDetailTab : public DetailTab
{
public:
    FakeDetailTab(QString title, bool enabled, QStringList& log)
        : m_title(std::move(title)), m_enabled(enabled), m_log(log)
    {
    }

    void reloadWithDavObject(const Gui::GuiDavObjectPtr& object, Gui::GuiDavClient* client) override
    {
        const QString name = object ? object->baseName() : QStringLiteral("(none)");
        // With a.txt and a client, the "Details" tab logs "Details a.txt"; with neither it logs
        // "Details (none) without connection".
        m_log << m_title + " " + name + (client ? "" : " without connection");
        // A reload before the first view() call is logged but not displayed: a label made
        // afterwards stays empty until the next reload.
        if (m_view)
            m_view->setText(name);
    }
    QWidget* view() override
    {
        if (!m_view) {
            m_view = new QLabel;
            m_view->setObjectName(QStringLiteral("fakeTab ") + m_title);
            m_view->setAlignment(Qt::AlignCenter);
        }
        return m_view;
    }
    bool canEnable() const override { return m_enabled; }
    QString title() const override { return m_title; }
    DetailTabDelegate* delegate() const override { return m_delegate; }
    void setDelegate(DetailTabDelegate* delegate) override { m_delegate = delegate; }

private:
    QString m_title;
    bool m_enabled;
    QStringList& m_log;
    // Becomes null when a parent widget deletes the label, so view() makes a new one instead of
    // returning a dangling pointer.
    QPointer<QLabel> m_view;
    DetailTabDelegate* m_delegate = nullptr;
};

// Installs a "Details" tab and a disabled "Notes" tab for every new pane, logging into `log`.
inline void installFakeDetailTabs(QStringList& log)
{
    DetailController::setTabFactory([&log](DetailTabDelegate* delegate) {
        DetailTabList tabs;
        tabs.push_back(std::make_unique<FakeDetailTab>(QStringLiteral("Details"), true, log));
        tabs.push_back(std::make_unique<FakeDetailTab>(QStringLiteral("Notes"), false, log));
        for (const auto& tab : tabs)
            tab->setDelegate(delegate);
        return tabs;
    });
}

} // namespace VelLox::App::Test
