#pragma once
// Decompressors of ZIP entry data, each over the entry's compressed bytes in memory.

#include "formats/zip_errors.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

namespace zento::zip {

class Decoder {
public:
    virtual ~Decoder() = default;
    // The next decompressed bytes into output (not empty): how many, 0 once the stream has ended.
    virtual std::expected<std::size_t, ErrorKind> read(std::span<std::uint8_t> output) = 0;
};

struct DecoderInput {
    std::uint16_t method = 0;
    std::uint64_t uncompressed_size = 0;
    std::span<const std::uint8_t> data; // the compressed bytes, nothing beyond them
};

// A decoder for a supported method.
std::expected<std::unique_ptr<Decoder>, ErrorKind> make_decoder(const DecoderInput& input);

} // namespace zento::zip
