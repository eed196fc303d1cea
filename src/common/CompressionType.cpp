/*
 * Supplies the compressions of the file format and registers them under their ids during static
 * initialisation. The type objects are shared, while each request for a filter creates a new one.
 * CompressedReader looks a type up by id and asks for its inflator; CompressedWriter is handed a
 * type and asks for its deflator.
 */
#include "common/CompressionType.h"

#include <cryptopp/gzip.h>
#include <cryptopp/zlib.h>

namespace VelLox {

namespace {

constexpr unsigned DEFLATE_LEVEL = 6;
// A base-2 logarithm: 15 means a window of 32768 bytes, the largest that deflate allows.
constexpr unsigned LOG2_WINDOW_SIZE = 15;
constexpr bool DETECT_UNCOMPRESSIBLE = true;

// One instance per type for the life of the process, never destroyed: the registry still holds it while
// statics are torn down. The shared pointers handed out must not delete it.
template <class T> std::shared_ptr<CompressionType> staticInstance()
{
    static CompressionType* const instance = new T;
    return std::shared_ptr<CompressionType>(instance, [](CompressionType*) {});
}

} // namespace

std::shared_ptr<CompressionType> NullCompressor::instance()
{
    return staticInstance<NullCompressor>();
}

CryptoPP::Filter* NullCompressor::getInflator() const
{
    // Null tells CompressedReader to insert nothing, so the bytes after the header reach its
    // attachment as they are.
    return nullptr;
}

CryptoPP::Filter* NullCompressor::getDeflator() const
{
    return nullptr;
}

const std::string& NullCompressor::getID() const
{
    static const std::string id;
    return id;
}

std::shared_ptr<CompressionType> ZlibCompressor::instance()
{
    return staticInstance<ZlibCompressor>();
}

CryptoPP::Filter* ZlibCompressor::getInflator() const
{
    return new CryptoPP::ZlibDecompressor(nullptr, false);
}

CryptoPP::Filter* ZlibCompressor::getDeflator() const
{
    return new CryptoPP::ZlibCompressor(nullptr, DEFLATE_LEVEL, LOG2_WINDOW_SIZE, DETECT_UNCOMPRESSIBLE);
}

const std::string& ZlibCompressor::getID() const
{
    // Written into file headers and looked up on reading, so a changed id leaves existing files
    // failing with an unknown compression error.
    static const std::string id = "zlib";
    return id;
}

std::shared_ptr<CompressionType> GzipCompressor::instance()
{
    return staticInstance<GzipCompressor>();
}

CryptoPP::Filter* GzipCompressor::getInflator() const
{
    return new CryptoPP::Gunzip(nullptr, false);
}

CryptoPP::Filter* GzipCompressor::getDeflator() const
{
    return new CryptoPP::Gzip(nullptr, DEFLATE_LEVEL, LOG2_WINDOW_SIZE, DETECT_UNCOMPRESSIBLE);
}

const std::string& GzipCompressor::getID() const
{
    static const std::string id = "gzip";
    return id;
}

void CompressionManagerImpl::add(const std::shared_ptr<CompressionType>& type)
{
    m_types[type->getID()] = type;
}

std::shared_ptr<CompressionType> CompressionManagerImpl::get(const std::string& id) const
{
    const auto found = m_types.find(id);
    return found == m_types.end() ? nullptr : found->second;
}

// Must stay above s_registerCompressions: objects in one source file are initialised in order of
// definition, and the registration needs a finished map.
CompressionManagerImpl CompressionManager::s_instance;

namespace {

struct RegisterCompressions
{
    RegisterCompressions()
    {
        CompressionManager::s_instance.add(NullCompressor::instance());
        CompressionManager::s_instance.add(ZlibCompressor::instance());
        CompressionManager::s_instance.add(GzipCompressor::instance());
    }
} s_registerCompressions;

} // namespace

} // namespace VelLox
