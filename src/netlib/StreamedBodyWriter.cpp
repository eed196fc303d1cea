#include "netlib/StreamedBodyWriter.h"

#include "common/Logger.h"
#include "netlib/TransferMeter.h"

#include <boost/system/error_code.hpp>

namespace VelLox::Net {

StreamedBodyWriterDataSink::StreamedBodyWriterDataSink(std::vector<unsigned char>& buffer) : m_buffer(buffer)
{
}

size_t StreamedBodyWriterDataSink::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool)
{
    if (length > 0)
        m_buffer.insert(m_buffer.end(), inString, inString + length);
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
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

void StreamedBodyWriter::value_type::setDataSource(std::shared_ptr<CryptoPP::Source> source)
{
    m_dataSource = std::move(source);
    m_exhausted = false;
}

boost::asio::const_buffer StreamedBodyWriter::value_type::data()
{
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_handedOut));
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
    while (m_buffer.empty() && !m_exhausted) {
        m_buffer.reserve(s_pumpSize);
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
        return std::make_pair(buffer, true);
    } catch (const std::exception& e) {
        LogServerFmtError("StreamedBodyWriter: body source failed: {}", e.what());
        ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return boost::none;
    }
}

} // namespace VelLox::Net
