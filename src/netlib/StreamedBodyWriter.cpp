/*
 * Feeds a request body to Beast piece by piece, from bytes held in memory or from a Crypto++
 * source pumped on demand. Beast calls writer::get, which calls data(); that drops the piece
 * handed out before and, if the buffer is then empty, pumps the source through meter and sink into
 * the same BodyBuffer. A piece is a view into that buffer, valid only until data() is called again
 * or the buffer changes. An empty piece ends the body.
 */
#include "netlib/StreamedBodyWriter.h"

#include "common/Logger.h"
#include "netlib/TransferMeter.h"

#include <boost/system/error_code.hpp>

#include <algorithm>
#include <cstring>
#include <functional>

namespace VelLox::Net {

unsigned char* BodyBuffer::room(std::size_t length)
{
    // m_size never exceeds m_capacity, so the subtraction cannot wrap. Growth at least doubles:
    // with 131072 bytes held in 131072, asking for 1 more gives 262144. Growing moves the storage,
    // so earlier pointers into it become invalid.
    if (m_capacity - m_size < length) {
        const std::size_t capacity = std::max(m_size + length, m_capacity * 2);
        std::unique_ptr<unsigned char[], PageFree> grown(
            static_cast<unsigned char*>(::operator new[](capacity, std::align_val_t(s_pageSize))));
        if (m_size > 0)
            std::memcpy(grown.get(), data(), m_size);
        m_storage = std::move(grown);
        m_capacity = capacity;
    }
    return data() + m_size;
}

void BodyBuffer::append(const unsigned char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    const auto* begin = data();
    // Bytes written into the space from CreatePutSpace arrive here already in place, and only the
    // size moves. std::less_equal orders pointers even when `bytes` belongs to another block,
    // where a plain <= gives no dependable answer.
    const bool inRoom = begin != nullptr && std::less_equal<>()(begin + m_size, bytes) &&
                        std::less_equal<>()(bytes + length, begin + m_capacity);
    if (!inRoom)
        std::memcpy(room(length), bytes, length);
    else if (bytes != begin + m_size)
        std::memmove(data() + m_size, bytes, length);
    m_size += length;
}

void BodyBuffer::consume(std::size_t length)
{
    length = std::min(length, m_size);
    if (length < m_size)
        std::memmove(data(), data() + length, m_size - length);
    m_size -= length;
}

StreamedBodyWriterDataSink::StreamedBodyWriterDataSink(BodyBuffer& buffer) : m_buffer(buffer) {}

CryptoPP::byte* StreamedBodyWriterDataSink::CreatePutSpace(size_t& size)
{
    // At most one pump's worth: a filter that wants more room falls back on its own space.
    if (size == 0 || size > StreamedBodyWriter::s_pumpSize)
        size = StreamedBodyWriter::s_pumpSize;
    return m_buffer.room(size);
}

size_t StreamedBodyWriterDataSink::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool)
{
    m_buffer.append(inString, length);
    if (messageEnd)
        m_endSignalled = true;
    return 0;
}

StreamedBodyWriter::value_type::value_type() = default;
StreamedBodyWriter::value_type::~value_type() = default;
StreamedBodyWriter::value_type::value_type(value_type&&) noexcept = default;
StreamedBodyWriter::value_type& StreamedBodyWriter::value_type::operator=(value_type&&) noexcept = default;

void StreamedBodyWriter::value_type::addContent(std::string_view bytes)
{
    m_buffer.append(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void StreamedBodyWriter::value_type::setDataSource(std::shared_ptr<CryptoPP::Source> source)
{
    m_dataSource = std::move(source);
    m_filePath.clear();
    m_exhausted = false;
}

void StreamedBodyWriter::value_type::setFileSource(std::shared_ptr<CryptoPP::Source> source, std::string path)
{
    // This clears the path, so the path has to be set after it.
    setDataSource(std::move(source));
    m_filePath = std::move(path);
}

const std::string& StreamedBodyWriter::value_type::fileToSend() const
{
    static const std::string none;
    return m_sourceStarted ? none : m_filePath;
}

boost::asio::const_buffer StreamedBodyWriter::value_type::data()
{
    // The previous piece is dropped only now because Beast was sending from it until this call.
    m_buffer.consume(m_handedOut);
    m_handedOut = 0;
    if (m_dataSource && !m_exhausted)
        pump();
    m_handedOut = m_buffer.size();
    return boost::asio::const_buffer(m_buffer.data(), m_buffer.size());
}

void StreamedBodyWriter::value_type::pump()
{
    if (!m_dataSink) {
        m_dataSink = std::make_unique<StreamedBodyWriterDataSink>(m_buffer);
        // The redirector keeps the sink owned here while the chain owns the meter.
        m_dataSource->Attach(new TransferMeter(m_monitor, new CryptoPP::Redirector(*m_dataSink)));
    }
    m_sourceStarted = true;
    // A filter may hold bytes back, so one pump can leave the buffer empty, and an empty piece
    // would end the body too soon. A count of 0 means the source is dry; MessageEnd then flushes
    // the filters, which may still add the last bytes.
    while (m_buffer.empty() && !m_exhausted) {
        m_buffer.room(s_pumpSize);
        CryptoPP::lword count = s_pumpSize;
        m_dataSource->Pump2(count, true);
        if (count == 0) {
            m_dataSource->AttachedTransformation()->MessageEnd();
            m_exhausted = true;
        }
    }
}

boost::optional<std::pair<StreamedBodyWriter::writer::const_buffers_type, bool>>
StreamedBodyWriter::writer::get(boost::beast::error_code& ec)
{
    ec = {};
    try {
        auto buffer = m_body.data();
        if (buffer.size() == 0)
            return boost::none;
        // True asks Beast to call again; the end shows only when a later call finds nothing.
        return std::make_pair(buffer, true);
    } catch (const std::exception& e) {
        LogServerFmtError("StreamedBodyWriter: body source failed: {}", e.what());
        ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return boost::none;
    }
}

} // namespace VelLox::Net
