#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cryptopp/filters.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace VelLox::Net {

class TransferMonitor;

// The bytes of a request body waiting to be sent. Grows without zero-filling: a file source reads straight
// into its free room.
class BodyBuffer
{
public:
    unsigned char* data() { return m_storage.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Free room for at least `length` more bytes, right after the held ones.
    unsigned char* room(std::size_t length);
    // Appends bytes; those already written into the room are only counted.
    void append(const unsigned char* bytes, std::size_t length);
    // Drops the first `length` bytes.
    void consume(std::size_t length);

private:
    // The bytes start a page, as a file's blocks do: the kernel's copy of a file read into the buffer,
    // between source and destination at one fixed distance within a page, ran several times slower at
    // some distances (a new one with every start of the program) than with both aligned.
    static constexpr std::size_t s_pageSize = 4096;
    struct PageFree
    {
        void operator()(unsigned char* storage) const
        {
            ::operator delete[](storage, std::align_val_t(s_pageSize));
        }
    };

    std::unique_ptr<unsigned char[], PageFree> m_storage;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Appends every byte it is given to the request body buffer, and offers the buffer's free room to the
// chain so that a file source reads into it without a copy.
class StreamedBodyWriterDataSink : public CryptoPP::Bufferless<CryptoPP::Sink>
{
public:
    explicit StreamedBodyWriterDataSink(BodyBuffer& buffer);

    CryptoPP::byte* CreatePutSpace(size_t& size) override;
    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;

    bool endSignalled() const { return m_endSignalled; }

private:
    BodyBuffer& m_buffer;
    bool m_endSignalled = false;
};

// Beast body type of a request: bytes in memory, or a Crypto++ source pumped one block per buffer.
struct StreamedBodyWriter
{
    // Largest block pumped from a data source, so one chunk on the wire. The block, OpenSSL's record and
    // the records gathered for the send (about 150 KiB) stay in a core's cache between the file read and
    // the send. A whole number of pages and of TLS records: the file is read, and a server writes each
    // chunk, at page boundaries, where 64 KiB less a chunk's framing made a server's writes of the file
    // straddle pages (each new page zeroed in part first); and over TLS each chunk's framing is a short
    // record of its own (ChunkedSender), which costs both ends about what a full one does.
    static constexpr std::size_t s_pumpSize = 131072;

    class value_type
    {
    public:
        value_type();
        ~value_type();
        value_type(value_type&&) noexcept;
        value_type& operator=(value_type&&) noexcept;

        void addContent(std::string_view bytes);
        // The body is streamed from the source; its chain gets a meter and the body sink appended.
        void setDataSource(std::shared_ptr<CryptoPP::Source> source);
        // The same for a source that reads the local file at `path` and nothing else: a sender that can
        // move the file's bytes itself (FileBodySender) may send the file in place of pumping the source.
        void setFileSource(std::shared_ptr<CryptoPP::Source> source, std::string path);
        // The file a sender may send itself: empty unless the body came from setFileSource and nothing has
        // been pumped from its source yet.
        const std::string& fileToSend() const;
        TransferMonitor* getMonitor() const { return m_monitor; }
        const std::shared_ptr<CryptoPP::Source>& getDataSource() const { return m_dataSource; }
        void setMonitor(TransferMonitor* monitor) { m_monitor = monitor; }

        // Size of an in-memory body (meaningless while a data source is set).
        std::size_t contentSize() const { return m_buffer.size(); }
        // True once anything was taken from the data source: it cannot deliver those bytes again.
        bool sourceStarted() const { return m_sourceStarted; }

        // The next bytes to send, empty at the end. Drops what the previous call handed out; may block
        // reading the source and raises what the source raises.
        boost::asio::const_buffer data();

    private:
        void pump();

        BodyBuffer m_buffer;
        std::shared_ptr<CryptoPP::Source> m_dataSource;
        std::string m_filePath;
        std::unique_ptr<StreamedBodyWriterDataSink> m_dataSink;
        TransferMonitor* m_monitor = nullptr;
        bool m_exhausted = false;
        bool m_sourceStarted = false;
        std::size_t m_handedOut = 0;
    };

    class writer
    {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(boost::beast::http::header<isRequest, Fields>&, value_type& body) : m_body(body)
        {
        }

        void init(boost::beast::error_code& ec) { ec = {}; }
        // A failing source becomes an I/O error of the write instead of an exception on the I/O thread.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

    private:
        value_type& m_body;
    };
};

} // namespace VelLox::Net
