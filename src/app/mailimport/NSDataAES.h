#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// AES-128 in CBC mode with PKCS#7 padding over byte buffers: the stored form of mail-account secrets
// that the server's import service reads. Keys and vectors are texts whose first 16 UTF-8 bytes, padded
// with zero bytes, are used; without a vector text the vector is 16 zero bytes.
namespace VelLox::App::NSDataAES {

enum class Operation { Encrypt = 0, Decrypt = 1 };

// Nothing when the operation fails: a decryption whose input is not a whole number of blocks or whose
// padding is wrong.
std::optional<QByteArray> AES128Operation(Operation operation, const QByteArray& data, const QString& key,
                                          const std::optional<QString>& iv = std::nullopt);
std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray& data, const QString& key,
                                                     const std::optional<QString>& iv = std::nullopt);
std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray& data, const QString& key,
                                                     const std::optional<QString>& iv = std::nullopt);

} // namespace VelLox::App::NSDataAES
