/*
 * Turns bytes from OpenSSL into text, as two hex digits a byte or as decimal digits picked from
 * the bytes in range.
 */
#include "brokersim/RandomToken.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace robo::sim {

namespace {

std::vector<unsigned char> random_bytes(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    // A failure throws, since the buffer would otherwise pass on as a predictable token of zeros.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("random generator failed");
    return bytes;
}

} // namespace

std::string random_hex(std::size_t bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : random_bytes(bytes)) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

std::string random_digits(std::size_t count)
{
    std::string out;
    while (out.size() < count) {
        for (const unsigned char b : random_bytes(count)) {
            // With all 256 values, 0 to 5 would each come up 26 times and 6 to 9 only 25. Rejected
            // bytes leave the text short, so the outer loop draws again.
            if (b < 250 && out.size() < count) // 250 = 25 * 10 keeps the digits uniform
                out += static_cast<char>('0' + b % 10);
        }
    }
    return out;
}

} // namespace robo::sim
