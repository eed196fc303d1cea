/*
 * Builds the whole box in its constructor and keeps no state of its own. The only way out of it is
 * the button, whose click leaves as the cancelReconnect signal; showing and hiding the box is left
 * to its owner.
 */
#include "app/connection/ReconnectingBanner.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::App {

ReconnectingBanner::ReconnectingBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("reconnectingHolder"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget paints no background by default, so the tabs below would show through.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    // Together with the stretch at the end, this keeps the contents vertically centred at any
    // height.
    layout->addStretch();
    auto* title = new QLabel(tr("The connection to the VelLox server has been lost"), this);
    QFont bold = title->font();
    bold.setBold(true);
    // A 10 point default font gives a 12 point title.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // A transfer the lost connection cut has ended with its error; it is not resumed, so none is promised.
    auto* text = new QLabel(tr("Reconnecting... The window comes back as soon as the server answers again. "
                               "A transfer that was cut off has stopped: start it again then."),
                            this);
    text->setObjectName(QStringLiteral("reconnectingText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* busy = new QProgressBar(this);
    // Equal limits of 0 make QProgressBar show a moving busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(240);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto* button = new QPushButton(tr("Disconnect"), this);
    button->setObjectName(QStringLiteral("cancelReconnectButton"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(button, &QPushButton::clicked, this, &ReconnectingBanner::cancelReconnect);
}

} // namespace VelLox::App
