/*
 * Encodes account secrets for storage and decodes them again: UTF-8, AES under the current pass
 * phrase, then Base64, with decoding undoing these steps in reverse. Both directions read one
 * mutex-guarded phrase, so a text has to be decoded under the phrase that encrypted it. A caller
 * that wants the configured phrase calls useSettings first; until a phrase is set, the default
 * applies.
 */
#include "app/mailimport/EmailImportSecrets.h"

#include "app/mailimport/NSDataAES.h"
#include "platform/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

namespace VelLox::App::EmailImportSecrets {

namespace {

QMutex s_mutex;
QString s_passPhrase = defaultPassPhrase();

// The length must be a multiple of four, with at most two "=" and nothing after them: "QUI="
// passes, "QU=I" and "Q===" fail. The empty text would pass, but the caller handles it first.
bool isStrictBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'=') {
            ++padding;
            continue;
        }
        // Padding only at the end.
        if (padding > 0)
            return false;
        const bool inAlphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                                (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!inAlphabet)
            return false;
    }
    return padding <= 2;
}

} // namespace

QString passPhraseKey()
{
    return QStringLiteral("EmailImportPassPhrase");
}

QString defaultPassPhrase()
{
    return QStringLiteral("K7pR2wQ=>TRX905");
}

void registerDefaults(Platform::UserDefaults& defaults)
{
    defaults.registerDefaults({{passPhraseKey(), defaultPassPhrase()}});
}

void loadPassPhrase(const Platform::UserDefaults& defaults)
{
    const QString phrase = defaults.stringValue(passPhraseKey());
    setPassPhrase(phrase.isEmpty() ? defaultPassPhrase() : phrase);
}

void useSettings(Platform::UserDefaults* defaults)
{
    if (!defaults)
        return;
    registerDefaults(*defaults);
    loadPassPhrase(*defaults);
}

QString passPhrase()
{
    QMutexLocker lock(&s_mutex);
    return s_passPhrase;
}

void setPassPhrase(const QString& phrase)
{
    QMutexLocker lock(&s_mutex);
    s_passPhrase = phrase;
}

void reset()
{
    setPassPhrase(defaultPassPhrase());
}

// An empty result for a text that was not empty means the encryption failed.
QString encryptAndBase64String(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    const auto encrypted = NSDataAES::AES128EncryptedDataWithKey(plain.toUtf8(), passPhrase());
    return encrypted ? QString::fromLatin1(encrypted->toBase64()) : QString();
}

std::optional<QString> revertBase64AndDecryptString(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    if (!isStrictBase64(stored))
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto plain = NSDataAES::AES128DecryptedDataWithKey(*decoded, passPhrase());
    if (!plain)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error. The conversion runs on
    // assignment to QString, so hasError must be asked afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*plain);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace VelLox::App::EmailImportSecrets
