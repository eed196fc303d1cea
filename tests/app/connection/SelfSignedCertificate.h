/*
 * Creates a throwaway key and certificate with the openssl command line tool, then reads the
 * certificate back through Qt to compute its fingerprint.
 */
#pragma once

#include "support/TempDir.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace VelLox::App::Test {

// A new self-signed certificate for 127.0.0.1 and its SHA-256 fingerprint in the core's form.
struct SelfSignedCertificate
{
    SelfSignedCertificate(const VelLox::Test::TempDir& folder, const std::string& name)
        : pem(folder.path() / (name + ".pem")), key(folder.path() / (name + ".key"))
    {
        const std::string command = "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                                    "/CN=127.0.0.1 -keyout '" +
                                    key.string() + "' -out '" + pem.string() + "' >/dev/null 2>&1";
        // A failed command is recorded as a test failure, but construction goes on; the
        // fingerprint stays empty when no certificate can be read.
        EXPECT_EQ(std::system(command.c_str()), 0);
        const auto read = QSslCertificate::fromPath(QString::fromStdString(pem.string()));
        // front() needs a non-empty list. The digest becomes upper-case hex pairs joined by
        // colons, so bytes 0xab 0xcd read "AB:CD".
        if (!read.isEmpty())
            fingerprint =
                QString::fromLatin1(read.front().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    }
    std::filesystem::path pem;
    std::filesystem::path key;
    QString fingerprint;
};

} // namespace VelLox::App::Test
