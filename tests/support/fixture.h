// Server byte streams written field by field, for the in-memory peer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Fixture {
    std::vector<uint8_t> bytes;
    Fixture& text(const std::string& s) {
        // Byte by byte: GCC 12 at -O3 warns falsely (-Wstringop-overflow)
        // about the range insert here once it is inlined into a test.
        for (char c : s)
            bytes.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    Fixture& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Fixture& u16(uint16_t v) {
        return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v));
    }
    Fixture& u32(uint32_t v) {
        return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v));
    }
    Fixture& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    // ServerInit: size, a 32-bit true-colour pixel format, and the name.
    Fixture& serverInit(uint16_t w, uint16_t h, const std::string& name) {
        u16(w).u16(h);
        u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).fill(3, 0);
        return u32(static_cast<uint32_t>(name.size())).text(name);
    }
};
