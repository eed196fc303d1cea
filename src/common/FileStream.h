#pragma once

#include <cstdio>
#include <fstream>
#include <ostream>
#include <streambuf>

namespace VelLox {

class FileName;

// A binary input file. Throws std::runtime_error ("Could not open file: <path>: <system error>") when
// the file cannot be opened.
template <class CharT> class InFile : public std::basic_ifstream<CharT>
{
public:
    explicit InFile(const FileName& file);
};

// An unbuffered stream buffer over a C file handle: every block goes straight to fwrite, every single
// character to fputc.
template <class CharT> class OutFileBuffer : public std::basic_streambuf<CharT>
{
public:
    using traits_type = typename std::basic_streambuf<CharT>::traits_type;
    using int_type = typename traits_type::int_type;

    OutFileBuffer() = default;
    ~OutFileBuffer() override;
    OutFileBuffer(const OutFileBuffer&) = delete;
    OutFileBuffer& operator=(const OutFileBuffer&) = delete;

    bool open(const char* path);
    // False when no file was open or the C library's close failed.
    bool close();
    bool isOpen() const { return m_file != nullptr; }

protected:
    std::streamsize xsputn(const CharT* data, std::streamsize count) override;
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    std::FILE* m_file = nullptr;
};

// A binary output file, created or truncated. A file that cannot be opened raises nothing: the stream
// is bad from the start, so every write fails.
template <class CharT> class OutFile : public std::basic_ostream<CharT>
{
public:
    explicit OutFile(const FileName& file);
    ~OutFile() override;

    // Sets the bad state when no file is open or the close fails (data not written).
    void close();

private:
    OutFileBuffer<CharT> m_buffer;
};

extern template class InFile<char>;
extern template class OutFileBuffer<char>;
extern template class OutFile<char>;

} // namespace VelLox
