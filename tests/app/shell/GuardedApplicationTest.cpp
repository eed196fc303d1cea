#include "app/shell/GuardedApplication.h"

#include "common/Exception.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// A receiver whose handler lets an exception out, as a slot reached through an event would.
class Throwing : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw VelLox::Exception("Bad percent escape in name");
        return QObject::event(event);
    }
};

TEST(GuardedApplicationTest, AnExceptionFromAHandlerIsLoggedAndToldAfterTheEventReturns)
{
    VelLox::Test::TestServices services;
    services.alerts().answer({});
    Throwing receiver;
    QEvent event(QEvent::User);
    bool delivered = true;
    EXPECT_NO_THROW(
        delivered = GuardedApplication::deliverGuarded(
            [&] { return QApplication::instance()->notify(&receiver, &event); }, &services.alerts()));
    EXPECT_FALSE(delivered);
    // Not inside the failed handler: its own loop would run there.
    EXPECT_TRUE(services.alerts().requests().empty());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.alerts().requests().empty(); }));
    const Platform::AlertRequest& told = services.alerts().requests().front();
    EXPECT_EQ(told.objectName, "uncaughtExceptionAlert");
    EXPECT_TRUE(told.message.contains("Bad percent escape in name")) << told.message.toStdString();
}

} // namespace
} // namespace VelLox::App
