/*
 * Lets the XML parser read from a Crypto++ source. The input source and its streams share that
 * source and one error slot, which belongs to the caller and must outlive them.
 */
#include "common/CryptoInputSource.h"

#include <cryptopp/filters.h>

namespace VelLox {

CryptoBinInputStream::CryptoBinInputStream(std::shared_ptr<CryptoPP::Source> source,
                                           std::exception_ptr* error)
    : m_source(std::move(source)), m_error(error)
{
}

XMLFilePos CryptoBinInputStream::curPos() const
{
    return 0;
}

XMLSize_t CryptoBinInputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead)
{
    if (maxToRead == 0 || *m_error)
        return 0;
    try {
        // The first read runs the whole source, decompression included, into its attachment.
        if (!m_source->AnyRetrievable()) {
            // An exhausted source with nothing left to fetch is the normal end of input, and zero
            // bytes tells the parser so.
            if (m_source->SourceExhausted())
                return 0;
            m_source->PumpAll2(true);
        }
        return m_source->Get(toFill, maxToRead);
    } catch (...) {
        *m_error = std::current_exception();
        return 0;
    }
}

const XMLCh* CryptoBinInputStream::getContentType() const
{
    static const XMLCh contentType[] = u"application/octet-stream";
    return contentType;
}

CryptoInputSource::CryptoInputSource(std::shared_ptr<CryptoPP::Source> source, std::exception_ptr* error)
    : m_source(std::move(source)), m_error(error)
{
}

xercesc::BinInputStream* CryptoInputSource::makeStream() const
{
    // The caller owns the stream. A second stream would continue on the same source, not start
    // over.
    return new CryptoBinInputStream(m_source, m_error);
}

} // namespace VelLox
