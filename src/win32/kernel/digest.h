#pragma once
// Message digests of the cryptographic service calls: MD5 (RFC 1321), SHA-1 and SHA-256
// (FIPS 180-4). Each gives its value in the byte order its standard writes it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace marvane::digest {

enum class Kind { Md5, Sha1, Sha256 };

class Digest {
public:
    explicit Digest(Kind kind);
    void Update(const uint8_t* data, size_t size);
    // The value of everything given so far; the digest takes no more data after it.
    void Finish(uint8_t* out);
    size_t Size() const;
    Kind kind() const { return kind_; }

private:
    void Block(const uint8_t* block);

    Kind kind_;
    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0; // in bytes
};

} // namespace marvane::digest
