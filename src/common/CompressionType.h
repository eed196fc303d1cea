#pragma once

#include <map>
#include <memory>
#include <string>

namespace CryptoPP {
class Filter;
}

namespace VelLox {

// One compression of the compressed file format, known by its id in the file header.
class CompressionType
{
public:
    virtual ~CompressionType() = default;
    // A new decompressing filter, owned by whoever attaches it; null when there is nothing to undo.
    virtual CryptoPP::Filter* getInflator() const = 0;
    // A new compressing filter, owned by whoever attaches it; null for no compression.
    virtual CryptoPP::Filter* getDeflator() const = 0;
    virtual const std::string& getID() const = 0;
};

class NullCompressor : public virtual CompressionType
{
public:
    static std::shared_ptr<CompressionType> instance();

    CryptoPP::Filter* getInflator() const override;
    CryptoPP::Filter* getDeflator() const override;
    const std::string& getID() const override;
};

class ZlibCompressor : public virtual CompressionType
{
public:
    static std::shared_ptr<CompressionType> instance();

    CryptoPP::Filter* getInflator() const override;
    CryptoPP::Filter* getDeflator() const override;
    const std::string& getID() const override;
};

class GzipCompressor : public virtual CompressionType
{
public:
    static std::shared_ptr<CompressionType> instance();

    CryptoPP::Filter* getInflator() const override;
    CryptoPP::Filter* getDeflator() const override;
    const std::string& getID() const override;
};

// Registry of compressions by id. Filled during static initialisation, read-only afterwards.
class CompressionManagerImpl
{
public:
    // Registers the type under its id, replacing an earlier entry of that id.
    void add(const std::shared_ptr<CompressionType>& type);
    // The type registered under the id; empty when there is none.
    std::shared_ptr<CompressionType> get(const std::string& id) const;

private:
    std::map<std::string, std::shared_ptr<CompressionType>> m_types;
};

class CompressionManager
{
public:
    static CompressionManagerImpl s_instance;
};

} // namespace VelLox
