#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace VelLox::App {

// The widgets of the e-mail import window that its code reaches by role rather than by name.
struct EmailImportManagerWidgets
{
    QStackedWidget* mainTabView = nullptr;
    QHash<QString, int> mainTabs;
    // The left side of the "splitview" tab: "mailbox" (add a mailbox) and "rule" (the rule editor).
    QStackedWidget* leftTabView = nullptr;
    QHash<QString, int> leftTabs;
    QStackedWidget* ruTopTabView = nullptr;
    QHash<QString, int> ruTabs;
    QLabel* splitHeading = nullptr;
    QLabel* splashImage = nullptr;
    QLabel* busyLabel = nullptr;
    QProgressBar* busyIndicator = nullptr;
    QLabel* connectionsTableHeading = nullptr;
    QLabel* mailboxTableHeading = nullptr;
    QWidget* connectionsCustomView = nullptr;
    QWidget* mailboxesCustomView = nullptr;
    QWidget* folderOutlineView = nullptr;
    QLabel* mailboxHeaderLabel = nullptr;
    QLabel* eaStatus = nullptr;
    // The Cancel of every add panel: each leaves the add for the browse state.
    QList<QPushButton*> addPanelCancels;
};

// Builds the window's panels into `window` (its controls named as the code reaches them).
void buildEmailImportWindow(QWidget* window, EmailImportManagerWidgets& widgets);

} // namespace VelLox::App
