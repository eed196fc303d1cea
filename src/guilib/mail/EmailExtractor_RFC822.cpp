/*
 * Parses an Internet mail message with GMime and writes its attachments into a folder. The file is
 * read whole, an .emlx wrapper is cut away, and collect walks the MIME tree, copying names and
 * decoded bytes into plain structs. Writing starts only once the tree is released, so nothing
 * after that depends on GMime objects.
 */
#include "guilib/mail/EmailExtractor_RFC822.h"

#include "guilib/mail/EmailExtractor.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gmime/gmime.h>

#include <fmt/format.h>

#include <mutex>
#include <vector>

namespace VelLox::Gui {

namespace {

// Holds copies, so it outlives the parsed message. The name is as the mail gives it, or empty; it
// is cleaned only when the target path is built.
struct Attachment
{
    QString name;
    QByteArray content;
};

// GMime keeps process-wide tables; it is set up once and never torn down (other threads may parse).
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

template <typename T> struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Serialises the object with its headers, in mail form. The byte array belongs to the memory
// stream, so it is copied before the stream is released on return.
QByteArray objectBytes(GMimeObject* object)
{
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// Writing through the data wrapper undoes the transfer encoding: a base64 body "SGk=" comes out as
// "Hi". A part without content gives an empty array, and so an empty file.
QByteArray decodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// A leaf with a file name or an attachment disposition is an attachment, and so is an attached message
// (written whole, not opened); body text parts without a name are not.
void collect(GMimeObject* object, std::vector<Attachment>& out)
{
    // Children are visited depth first, so attachments come out in the order the mail holds them.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            collect(g_mime_multipart_get_part(multipart, i), out);
        return;
    }
    const char* disposition = g_mime_object_get_disposition(object);
    const bool isAttachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    // A message part is not a GMimePart, so it has to be handled before the check below, which
    // drops whatever is not one.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
        if (!name)
            name = g_mime_object_get_content_type_parameter(object, "name");
        // A forwarded message that is neither marked as an attachment nor named is opened instead,
        // and its own attachments join the list.
        if (message && (isAttachment || name))
            out.push_back({QString::fromUtf8(name ? name : ""), objectBytes(GMIME_OBJECT(message))});
        else if (message)
            collect(g_mime_message_get_mime_part(message), out);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const char* name = g_mime_part_get_filename(part);
    if (isAttachment || (name && *name))
        out.push_back({QString::fromUtf8(name ? name : ""), decodedContent(part)});
}

} // namespace

// For "5\nhello" plus trailing data, the digits end at 1, the newline is at 1, and the five bytes
// from 2 are returned: "hello".
QByteArray EmailExtractor_RFC822::emlxMessage(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t'))
        ++i;
    const qsizetype digits = i;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9')
        ++i;
    // Twelve digits at most keep the conversion to a 64-bit number from overflowing.
    if (i == digits || i - digits > 12)
        return data;
    const qlonglong count = data.mid(digits, i - digits).toLongLong();
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r'))
        ++i;
    if (i >= data.size() || data[i] != '\n')
        return data;
    ++i;
    // Compared with what remains, since mid() would silently shorten the result: "9\nhello" claims
    // 9 bytes where 5 are left, so the data comes back whole.
    if (count > data.size() - i)
        return data;
    return data.mid(i, count);
}

QStringList EmailExtractor_RFC822::extractEmail(const QString& emailFile, const QString& folder)
{
    QFile file(emailFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EmailExtractorException(
            fmt::format("Email file could not be read: {}", emailFile.toStdString()));
    QByteArray data = file.readAll();
    // readAll() returns what it got even when reading breaks off, so only the error state tells a
    // partial file from a complete one.
    if (file.error() != QFileDevice::NoError)
        throw EmailExtractorException(
            fmt::format("Email file could not be read: {}", emailFile.toStdString()));
    if (QFileInfo(emailFile).suffix().compare(QLatin1String("emlx"), Qt::CaseInsensitive) == 0)
        data = emlxMessage(data);

    initGMime();
    std::vector<Attachment> attachments;
    {
        // The scope releases message, parser and stream before any file is written. The MIME part
        // passed to collect is borrowed from the message and must not be released separately.
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), data.size()));
        GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
        if (message && g_mime_message_get_mime_part(message.get()))
            collect(g_mime_message_get_mime_part(message.get()), attachments);
    }

    QStringList written;
    for (const Attachment& attachment : attachments) {
        const QString target =
            folder + QLatin1Char('/') + EmailExtractor::attachmentFileName(attachment.name);
        // QSaveFile replaces the target only at commit(), so a failed write leaves an earlier file
        // intact. The fallback writes directly where no temporary file can be created beside the
        // target.
        QSaveFile out(target);
        out.setDirectWriteFallback(true);
        // A short write counts as a failure too. The exception ends the loop, and files committed
        // before it stay in the folder.
        if (!out.open(QIODevice::WriteOnly) || out.write(attachment.content) != attachment.content.size() ||
            !out.commit())
            throw EmailExtractorException(fmt::format("Email attachment could not be written: {}: {}",
                                                      target.toStdString(), out.errorString().toStdString()));
        written << target;
    }
    return written;
}

} // namespace VelLox::Gui
