// DES against published known answers, and the VNC authentication response
// against libvncserver's independent implementation.
#include "rfb/des.h"
#include "rfb/vnc_auth.h"

#include <gtest/gtest.h>
#include <rfb/rfb.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Writes the value most significant byte first, the order in which DES tables print their blocks:
// 0x0123456789ABCDEF gives out[0] = 0x01 and out[7] = 0xEF. Filling from the last index down lets
// each step take the low byte before the shift drops it.
void toBytes(uint64_t v, uint8_t out[8]) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// Inverse of toBytes, so a block can be compared with a table entry as one integer. The first byte
// is shifted up seven times and ends in the top eight bits.
uint64_t fromBytes(const uint8_t in[8]) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | in[i];
    return v;
}

// The three values are big-endian readings of 8-byte blocks and go through toBytes before use. The
// source text plays no part in the check; it only labels a failure.
struct KnownAnswer {
    uint64_t key, plaintext, ciphertext;
    const char* source;
};

// From FIPS 46 worked examples and the NIST SP 800-17 / SP 800-20 known-answer
// tables (variable plaintext, inverse permutation, variable key, permutation
// operation, substitution table).
constexpr KnownAnswer kKnownAnswers[] = {
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405, "classic worked example"},
    {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900, "variable plaintext, bit 1"},
    {0x0101010101010101, 0x0000000080000000, 0xE943D7568AEC0C5C, "variable plaintext, bit 33"},
    {0x0101010101010101, 0x0000000000010000, 0x8DD45A2DDF90796C, "variable plaintext, bit 48"},
    {0x0101010101010101, 0x0000000000000001, 0x166B40B44ABA4BD6, "variable plaintext, bit 64"},
    {0x0101010101010101, 0x95F8A5E5DD31D900, 0x8000000000000000, "inverse permutation, bit 1"},
    {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D, "variable key, bit 1"},
    {0x0102010101010101, 0x0000000000000000, 0xA8468EE3BC18F06D, "variable key, bit 15"},
    {0x0101010180010101, 0x0000000000000000, 0x19D032E64AB0BD8B, "variable key, bit 33"},
    {0x0101010101010102, 0x0000000000000000, 0x869EFD7F9F265A09, "variable key, bit 63"},
    {0x1046913489980131, 0x0000000000000000, 0x88D55E54F54C97B4, "permutation operation 1"},
    {0x1002911598100104, 0x0000000000000000, 0xB3E35A5EE53E7B8D, "permutation operation 29"},
    {0x1002911698100101, 0x0000000000000000, 0x1AEAC39A61F0A464, "permutation operation 32"},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B, "substitution table 1"},
    {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0x7A389D10354BD271, "substitution table 2"},
    {0x1C587F1C13924FEF, 0x305532286D6F295A, 0x63FAC0D034D9F793, "substitution table 19"},
};

// Each challenge is 16 bytes, two DES blocks. Tests also pick entries by index: the fixed OpenSSL
// answer belongs to entry 0, so changing or reordering that entry means recomputing the answer.
constexpr uint8_t kChallenges[][16] = {
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
     0x0F},
    {0x9E, 0x4D, 0x31, 0xC7, 0x02, 0xF8, 0x6A, 0xB5, 0x17, 0xE0, 0x5C, 0x83, 0x2B, 0xD9, 0x40,
     0x76},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00},
};

// Lowercase, two digits per byte with the high nibble first, so 0x9E becomes "9e". Expected
// literals must use the same form because the strings are compared exactly.
std::string hex(const uint8_t* p, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0xF];
    }
    return s;
}

// vncResponse overwrites its buffer with the response, so it works on a copy and the shared
// challenge stays intact for the next call.
std::string ourResponse(const uint8_t challenge[16], const char* password) {
    uint8_t buf[16];
    memcpy(buf, challenge, 16);
    vncResponse(buf, password);
    return hex(buf, 16);
}
} // namespace

TEST(Des, PublishedKnownAnswers) {
    for (const KnownAnswer& c : kKnownAnswers) {
        uint8_t key[8], block[8];
        toBytes(c.key, key);
        toBytes(c.plaintext, block);
        DesKeySchedule schedule;
        // The schedule must be filled before the block is encrypted; encryption then replaces the
        // plaintext in block with the ciphertext.
        desKeySchedule(key, &schedule);
        desEncryptBlock(&schedule, block);
        EXPECT_EQ(fromBytes(block), c.ciphertext) << c.source;
    }
}

TEST(VncResponse, MatchesLibvncserver) {
    // No all-zero key here (libgcrypt, under libvncserver, rejects it as weak);
    // the empty password has its own test.
    const char* passwords[] = {"a", "secret", "pa55w0rd", "longer than eight", "caf\xC3\xA9 \x7F~"};
    for (const char* password : passwords) {
        for (const auto& challenge : kChallenges) {
            uint8_t expected[16];
            memcpy(expected, challenge, 16);
            // rfbEncryptBytes takes a non-const password, hence the writable copy. 32 bytes hold
            // the longest entry, 17 characters plus the terminator; a longer one would be cut by
            // snprintf.
            char passwordCopy[32];
            snprintf(passwordCopy, sizeof passwordCopy, "%s", password);
            rfbEncryptBytes(expected, passwordCopy);
            EXPECT_EQ(ourResponse(challenge, password), hex(expected, 16))
                << "password \"" << password << "\", challenge " << hex(challenge, 16);
        }
    }
}

TEST(VncResponse, EmptyPasswordUsesTheZeroKey) {
    // From OpenSSL:
    //   printf 000102030405060708090a0b0c0d0e0f | xxd -r -p |
    //     openssl enc -des-ecb -provider legacy -provider default -nopad -K 0000000000000000
    EXPECT_EQ(ourResponse(kChallenges[0], ""), "491e890de9ace932838a49792f2213f3");
}

TEST(VncResponse, OnlyTheFirstEightBytesCount) {
    for (const auto& challenge : kChallenges)
        EXPECT_EQ(ourResponse(challenge, "abcdefghIJKL"), ourResponse(challenge, "abcdefgh"));
}

// Both halves start as the same 8 bytes, so they stay equal only if each block is encrypted alone
// under the same key. Chaining would mix the first ciphertext into the second block and make them
// differ.
TEST(VncResponse, HalvesAreEncryptedIndependently) {
    uint8_t challenge[16];
    memcpy(challenge, kChallenges[1], 8);
    memcpy(challenge + 8, kChallenges[1], 8);
    vncResponse(challenge, "secret");
    EXPECT_EQ(hex(challenge, 8), hex(challenge + 8, 8));
}

TEST(VncResponse, TopBitOfEachPasswordByteIsParity) {
    // Reversed, a password byte's top bit lands in DES's ignored parity position.
    const char plain[] = "Kestrel1";
    char flipped[sizeof plain];
    // sizeof counts the terminator, so this flips the 8 characters and stops before it. 'K' is
    // 0x4B and becomes 0xCB; reversed, these are 0xD2 and 0xD3, which differ only in the lowest
    // bit.
    for (size_t i = 0; i < sizeof plain - 1; ++i)
        flipped[i] = static_cast<char>(plain[i] ^ 0x80);
    flipped[sizeof plain - 1] = '\0';
    for (const auto& challenge : kChallenges)
        EXPECT_EQ(ourResponse(challenge, flipped), ourResponse(challenge, plain));
}
