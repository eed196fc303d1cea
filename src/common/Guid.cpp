/*
 * Fills 16 bytes from the kernel's random source, stamps the UUID version and variant into them
 * and prints them as hex.
 */
#include "common/Guid.h"

#include "common/Exception.h"

#include <cerrno>
#include <sys/random.h>

namespace VelLox {

Guid::Guid()
{
    std::size_t filled = 0;
    while (filled < m_bytes.size()) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what is already filled.
        const auto got = getrandom(m_bytes.data() + filled, m_bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Exception("Guid: no random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    // The high four bits become 4, so 0xAB turns into 0x4B; below, the top two bits become binary
    // 10, so 0xFF turns into 0xBF.
    m_bytes[6] = static_cast<std::uint8_t>((m_bytes[6] & 0x0f) | 0x40);
    m_bytes[8] = static_cast<std::uint8_t>((m_bytes[8] & 0x3f) | 0x80);
}

std::string Guid::str8() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 0x0f];
    }
    return text;
}

} // namespace VelLox
