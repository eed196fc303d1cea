/*
 * Stands in for the main window behind the SessionWindow interface, so session code can be driven
 * in a test and its calls read back from public members. The banner, tab area and logo are real
 * widgets in one layout, and the overrides switch them while keeping plain flags and counters
 * beside them. Sheets, servers and password reasons are appended to lists in call order, and
 * nothing here answers them. A test sets `selected` itself; disconnecting clears it.
 */
#pragma once

#include "app/connection/ReconnectingBanner.h"
#include "app/connection/SessionWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

namespace VelLox::App::Test {

// The main window as the session answers see it: a widget with a tab area, a banner and a logo, and a
// record of what was switched. Sheets are kept, not shown: a test plays the user on them.
class StandInWindow : public QWidget, public SessionWindow
{
public:
    StandInWindow()
    {
        setObjectName(QStringLiteral("mainWindow"));
        resize(640, 360);
        auto* layout = new QVBoxLayout(this);
        m_banner = new ReconnectingBanner(this);
        m_tabs = new QLabel(QStringLiteral("tabs"), this);
        m_logo = new QLabel(QStringLiteral("VelLox"), this);
        layout->addWidget(m_banner);
        layout->addWidget(m_tabs, 1);
        layout->addWidget(m_logo, 1);
        m_banner->hide();
        m_logo->hide();
    }

    std::shared_ptr<Gui::GuiDavClient> selectedServer() const override { return selected; }
    // Answers from the flag, because a child widget's isVisible() is also false while the window
    // itself has not been shown.
    bool isReconnectingVisible() const override { return m_bannerShown; }
    void setReconnectingVisible(bool visible) override
    {
        m_bannerShown = visible;
        m_banner->setVisible(visible);
        m_tabs->setVisible(!visible);
        ++bannerChanges;
    }
    void showLogo(bool show) override
    {
        logoShown = show;
        m_logo->setVisible(show);
        m_tabs->setVisible(!show);
        if (show)
            setReconnectingVisible(false);
    }
    void setToolbarEnabled(bool enabled) override { toolbarEnabled = enabled; }
    void updateServerStatusIndicator(bool connected) override { statusConnected = connected; }
    void disconnectServer(const std::shared_ptr<Gui::GuiDavClient>& server) override
    {
        // The reference may be to `selected` itself, so the server is copied into the list before
        // the reset; the other way round could store a null.
        disconnected.push_back(server);
        selected.reset();
    }
    void beginSheet(QDialog& sheet) override { sheets.push_back(&sheet); }
    void connectionRenewed() override { ++renewals; }
    void askForNewPassword(const std::shared_ptr<Gui::GuiDavClient>& server, const QString& reason) override
    {
        passwordAsked.push_back(reason);
        disconnectServer(server);
    }

    void rememberTrustedCertificate(const std::shared_ptr<Gui::GuiDavClient>&,
                                    const QString& fingerprint) override
    {
        trustedCertificates.push_back(fingerprint);
    }

    std::shared_ptr<Gui::GuiDavClient> selected;
    QStringList trustedCertificates;
    bool logoShown = false;
    bool toolbarEnabled = true;
    bool statusConnected = true;
    // Counts calls rather than changes: a call that repeats the present state adds one too.
    int bannerChanges = 0;
    int renewals = 0;
    QStringList passwordAsked;
    std::vector<std::shared_ptr<Gui::GuiDavClient>> disconnected;
    // Each pointer turns null when its sheet is destroyed, but the entry stays, so the size still
    // tells how many sheets were begun.
    std::vector<QPointer<QDialog>> sheets;

    ReconnectingBanner& banner() { return *m_banner; }

private:
    ReconnectingBanner* m_banner;
    QLabel* m_tabs;
    QLabel* m_logo;
    bool m_bannerShown = false;
};

} // namespace VelLox::App::Test
