/*
 * Builds the full set of Qt services once and checks that none of the listed pointers is null,
 * then compares the default help folder with the one beside the executable.
 */
#include "platform/QtServices.h"
#include "platform/IniUserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

using namespace VelLox::Platform;

TEST(QtServices, OffersEveryServiceWithTheUsersFilesAndTheBookBesideTheExecutable)
{
    const QtServices owner;
    const Services services = owner.services();
    // Casting to const void* lets one loop check pointers of different types. A service added
    // later is covered only if it is listed here.
    for (const void* service :
         {static_cast<const void*>(services.mainThread), static_cast<const void*>(services.modalGate),
          static_cast<const void*>(services.notificationCenter),
          static_cast<const void*>(services.threadedNotificationCenter),
          static_cast<const void*>(services.alerts), static_cast<const void*>(services.fileDialogs),
          static_cast<const void*>(services.userDefaults), static_cast<const void*>(services.workspace),
          static_cast<const void*>(services.processes), static_cast<const void*>(services.keychain),
          static_cast<const void*>(services.help), static_cast<const void*>(services.automation),
          static_cast<const void*>(services.fileEvents), static_cast<const void*>(services.preview),
          static_cast<const void*>(services.openFiles)})
        EXPECT_NE(service, nullptr);
    // applicationDirPath() needs an existing application object, so one must be created before the
    // tests run.
    EXPECT_EQ(QtServices::defaultHelpBookFolder(), QCoreApplication::applicationDirPath() + "/help");
}
