/*
 * Checks patches that rebuild a target file from a reference file: make_patch turns the two into
 * one Zstandard frame, and apply_patch fills a buffer of the target's exact size from the
 * reference and that frame. The round trips check both the content and an upper bound on the patch
 * size, since a patch that ignored the reference could still give the right bytes. The other tests
 * cover the limits on size and window, and the error reported for a wrong reference, a damaged
 * patch or a buffer of the wrong length. The inputs are built from noise, which does not compress
 * by itself, and from listings, which do.
 */
#include "common/test_bytes.h"
#include "formats/zstd_patch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::patch {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Noise does not shrink, so a small patch for it has to come from the reference. Parts meant to be
// new to the reference use a seed of their own.
Bytes noise(std::size_t size, std::uint32_t seed) {
    const std::string text = test::noise(size, seed);
    return {text.begin(), text.end()};
}

// Lines of a listing that differ only in their numbers: what compresses well without any reference.
Bytes listing(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        // Registers repeat every 16 lines and offsets every 512, so the whole text repeats after
        // 512 lines.
        text += "mov r" + std::to_string(i % 16) + ", [rbp-" + std::to_string(i * 8 % 4096) + "]\n";
    }
    return {text.begin(), text.end()};
}

Bytes concatenated(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Takes the bytes from the first position up to, but not including, the second. Both must lie
// within the bytes, in that order.
Bytes part(const Bytes& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// reference with every step-th byte from the first changed: a rebuilt file whose addresses moved.
Bytes scattered_changes(Bytes reference, std::size_t first, std::size_t step) {
    // The step must be above 0 or the loop would not end. XOR with a value other than 0 changes
    // each byte it touches, and the reference came in by value, so the caller's copy stays as it
    // was.
    for (std::size_t at = first; at < reference.size(); at += step) {
        reference[at] = static_cast<std::uint8_t>(reference[at] ^ 0x5a);
    }
    return reference;
}

// Shared by the tests below and const: a test that needs a variant makes its own copy.
const Bytes MIB_A = noise(1 << 20, 1);
const Bytes MIB_B = noise(1 << 20, 2);
const Bytes BIG = noise(12 << 20, 3);

// The caller gives the target's size, as apply_patch refuses a buffer of another length. A failure
// is recorded with EXPECT_ because the function returns a value; the caller's comparison then runs
// on whatever the buffer holds.
Bytes applied(const Bytes& reference, const Bytes& patch, std::size_t size) {
    Bytes out(size);
    const auto result = apply_patch(reference, patch, out);
    EXPECT_TRUE(result) << to_string(result.error());
    return out;
}

struct RoundTrip {
    std::string label;
    Bytes reference;
    Bytes target;
    std::size_t most; // the largest patch that shows the reference was used
    PatchSettings settings{};
};

class PatchRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Each target comes back from its patch, and the patch is far smaller than the target's own compression
// wherever the reference holds what the target has.
TEST_P(PatchRoundTrip, GivesTheTargetFromASmallPatch) {
    const RoundTrip& trip = GetParam();
    const auto patch = make_patch(trip.reference, trip.target, trip.settings);
    ASSERT_TRUE(patch) << to_string(patch.error());
    // The bound is what shows that the reference was used; the comparison below would pass without
    // it.
    EXPECT_LE(patch->size(), trip.most);
    EXPECT_EQ(applied(trip.reference, *patch, trip.target.size()), trip.target);
}

// Each bound allows for what the reference cannot supply. In Insertions that is 20,000 bytes of
// new noise, while the inserted listing compresses by itself; the 5 bytes at the front shift all
// that follows, so matches must be found at other positions. ScatteredChanges alters 105 bytes,
// which leaves about 39 patch bytes for each. EmptyReference has only its own repetition to use,
// and the empty targets leave room for little more than the frame itself.
INSTANTIATE_TEST_SUITE_P(
    Files, PatchRoundTrip,
    testing::Values(
        // 100 changed bytes cost a few bytes each; 1 MiB of noise alone does not shrink at all.
        RoundTrip{"ScatteredChanges", MIB_A, scattered_changes(MIB_A, 777, 10'000), 4096},
        RoundTrip{
            "Insertions", MIB_A,
            concatenated({noise(5, 9), part(MIB_A, 0, 300'000), noise(20'000, 10),
                          part(MIB_A, 300'000, 700'000), listing(1000), part(MIB_A, 700'000, MIB_A.size())}),
            20'000 + 4096},
        RoundTrip{"Reordered", concatenated({MIB_A, MIB_B}), concatenated({MIB_B, MIB_A}), 1024},
        RoundTrip{"Identical", MIB_B, MIB_B, 1024},
        RoundTrip{"EmptyReference", {}, listing(20'000), 32 * 1024}, RoundTrip{"EmptyTarget", MIB_A, {}, 32},
        RoundTrip{"BothEmpty", {}, {}, 32},
        // The start of a 12 MiB reference lies beyond the window this level takes by itself.
        RoundTrip{"FarInAReference", BIG, concatenated({part(BIG, 0, 1 << 20), noise(1000, 11)}), 4096,
                  PatchSettings{.level = 3}},
        RoundTrip{"OnWorkers", BIG, scattered_changes(BIG, 3, 100'000), 16 * 1024,
                  PatchSettings{.level = 3, .threads = 4}}),
    [](const testing::TestParamInfo<RoundTrip>& round_trip) { return round_trip.param.label; });

TEST(MakePatch, GivesUpAPatchAboveItsLimit) {
    // Two unrelated pieces of noise: the patch comes out larger than the target, since the frame
    // adds its own bytes to data that does not shrink. This shows that the limit below is really
    // exceeded.
    const auto unlimited = make_patch(MIB_A, MIB_B, PatchSettings{.level = 3});
    ASSERT_TRUE(unlimited) << to_string(unlimited.error());
    EXPECT_GT(unlimited->size(), MIB_B.size());

    // Going over the limit is an error of its own, not a cut-off patch.
    const auto limited = make_patch(MIB_A, MIB_B, PatchSettings{.level = 3, .max_size = 100'000});
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), PatchError::OverLimit);

    // The same buffer as reference and target.
    const auto enough = make_patch(MIB_A, MIB_A, PatchSettings{.level = 3, .max_size = 1000});
    ASSERT_TRUE(enough) << to_string(enough.error());
    EXPECT_EQ(applied(MIB_A, *enough, MIB_A.size()), MIB_A);
}

TEST(MakePatch, RefusesFilesBeyondTheLargestWindow) {
    // The limit is on reference and target together: 2^27 + 2^27 = 2^28 bytes still fits, and one
    // byte more does not. The reference alone can exceed it, and sizes whose sum overflows 64 bits
    // are refused too.
    EXPECT_TRUE(patchable(std::uint64_t{1} << 27, std::uint64_t{1} << 27));
    EXPECT_FALSE(patchable(std::uint64_t{1} << 27, (std::uint64_t{1} << 27) + 1));
    EXPECT_FALSE(patchable((std::uint64_t{1} << 28) + 1, 0));
    EXPECT_FALSE(patchable(UINT64_MAX, UINT64_MAX));
}

// Made with one reference, applied to another: refused by the frame's checksum, never another content.
TEST(ApplyPatch, RefusesAnotherReference) {
    const Bytes target = scattered_changes(MIB_A, 5, 50'000);
    const auto patch = make_patch(MIB_A, target);
    ASSERT_TRUE(patch) << to_string(patch.error());

    Bytes one_byte_off = MIB_A;
    // The changed positions are 5, 50,005 and so on up to 1,000,005, so 600,000 is not among them.
    // The target has the reference's own byte there; at a changed position the patch could carry
    // the byte itself and the altered reference might not matter.
    one_byte_off[600'000] ^= 1;
    for (const Bytes& other : {MIB_B, one_byte_off, part(MIB_A, 0, MIB_A.size() - 1), Bytes{}}) {
        // Has the right size, so the refusal cannot come from the buffer's length.
        Bytes out(target.size());
        const auto result = apply_patch(other, *patch, out);
        ASSERT_FALSE(result) << "a reference of " << other.size() << " bytes";
        EXPECT_EQ(result.error(), PatchError::Corrupt);
    }
}

struct Damage {
    std::string label;
    // A plain function pointer, so the lambdas given below cannot capture anything; each builds
    // its damaged patch from the good one alone.
    Bytes (*damaged)(const Bytes& patch);
    std::ptrdiff_t size_change; // of the output buffer given
    PatchError error;
};

class DamagedPatch : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPatch, IsRefused) {
    const Bytes target = scattered_changes(MIB_A, 11, 30'000);
    const auto patch = make_patch(MIB_A, target);
    ASSERT_TRUE(patch) << to_string(patch.error());
    const Damage& damage = GetParam();
    // Added as signed numbers because the change can be negative: -1 turns 1,048,576 into
    // 1,048,575.
    Bytes out(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(target.size()) + damage.size_change));
    const auto result = apply_patch(MIB_A, damage.damaged(*patch), out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), damage.error) << to_string(result.error());
}

// The cases fall into three groups. Input that is not exactly one complete frame, cut short,
// empty, followed by more or just a skippable frame, gives NotOneFrame. A frame of unchanged
// length with altered bytes gives Corrupt. An intact patch with a buffer one byte off gives
// WrongSize.
INSTANTIATE_TEST_SUITE_P(
    Patches, DamagedPatch,
    testing::Values(Damage{"LastByteCut", [](const Bytes& p) { return part(p, 0, p.size() - 1); }, 0,
                           PatchError::NotOneFrame},
                    Damage{"HalfCut", [](const Bytes& p) { return part(p, 0, p.size() / 2); }, 0,
                           PatchError::NotOneFrame},
                    Damage{"OnlyTheMagic", [](const Bytes& p) { return part(p, 0, 4); }, 0,
                           PatchError::NotOneFrame},
                    Damage{"Empty", [](const Bytes&) { return Bytes{}; }, 0, PatchError::NotOneFrame},
                    Damage{"ByteAfter",
                           [](const Bytes& p) {
                               // Bytes{0} is one byte of value 0, not an empty vector, so a single
                               // extra byte is enough to be refused.
                               return concatenated({p, Bytes{0}});
                           },
                           0, PatchError::NotOneFrame},
                    Damage{"TwoFrames",
                           [](const Bytes& p) {
                               return concatenated({p, p});
                           },
                           0, PatchError::NotOneFrame},
                    Damage{"Skippable",
                           [](const Bytes&) { return Bytes{0x50, 0x2a, 0x4d, 0x18, 4, 0, 0, 0, 1, 2, 3, 4}; },
                           0, PatchError::NotOneFrame},
                    Damage{"ByteFlippedInside",
                           [](const Bytes& p) {
                               Bytes out = p;
                               out[out.size() / 2] ^= 0x10;
                               return out;
                           },
                           0, PatchError::Corrupt},
                    Damage{"ChecksumChanged",
                           [](const Bytes& p) {
                               Bytes out = p;
                               // The frame ends with its checksum, so the content still decodes as
                               // it should and only the comparison fails.
                               out.back() ^= 1;
                               return out;
                           },
                           0, PatchError::Corrupt},
                    Damage{"OutputOneShorter", [](const Bytes& p) { return p; }, -1, PatchError::WrongSize},
                    Damage{"OutputOneLonger", [](const Bytes& p) { return p; }, 1, PatchError::WrongSize}),
    [](const testing::TestParamInfo<Damage>& damage) { return damage.param.label; });

// A frame written by hand: its header with the given descriptor bytes (RFC 8878), then content as one
// raw last block.
Bytes hand_made_frame(Bytes header, const Bytes& content) {
    // Bit 0 marks the last block, bits 1 and 2 stay 0 for a raw block, and the size starts at bit
    // 3. For 535 bytes this gives 1 + 535 * 8 = 4281, or 0x10b9, written low byte first as b9 10
    // 00.
    const std::uint32_t block = 1 | static_cast<std::uint32_t>(content.size()) << 3;
    return concatenated({{0x28, 0xb5, 0x2f, 0xfd},
                         header,
                         {static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8),
                          static_cast<std::uint8_t>(block >> 16)},
                         content});
}

TEST(ApplyPatch, RefusesAWindowAboveTheLargest) {
    const Bytes content = listing(30); // 256 to 65791 bytes: a two-byte content size, less 256
    ASSERT_GE(content.size(), 256u);
    ASSERT_LT(content.size(), 65'792u);
    // The listing is 535 bytes long, so 279 is stored, or 0x0117: low is 0x17 and high 0x01. The
    // format adds the 256 back when reading.
    const auto low = static_cast<std::uint8_t>(content.size() - 256);
    const auto high = static_cast<std::uint8_t>((content.size() - 256) >> 8);
    // Descriptor 0x40: a two-byte content size, a window descriptor; 0x90 is 2^28, 0x98 2^29.
    const Bytes window_28 = hand_made_frame({0x40, 0x90, low, high}, content);
    const Bytes window_29 = hand_made_frame({0x40, 0x98, low, high}, content);
    const Bytes no_size = hand_made_frame({0x00, 0x90}, content);

    // Shows that the hand-made frame is valid and that a window of exactly 2^28 is accepted. The
    // next frame differs in the window byte alone, so its refusal is due to the window.
    EXPECT_EQ(applied(MIB_A, window_28, content.size()), content);
    Bytes out(content.size());
    const auto too_wide = apply_patch(MIB_A, window_29, out);
    ASSERT_FALSE(too_wide);
    EXPECT_EQ(too_wide.error(), PatchError::WindowTooLarge);
    // The buffer has the right length, but a frame that does not state its content size is refused
    // all the same.
    const auto unsized = apply_patch(MIB_A, no_size, out);
    ASSERT_FALSE(unsized);
    EXPECT_EQ(unsized.error(), PatchError::WrongSize);
}

TEST(PatchError, IsWorded) {
    // 256 MiB is the 2^28 of the window and patchable tests above; the wording has to change along
    // with that limit.
    EXPECT_EQ(to_string(PatchError::WindowTooLarge), "the patch needs a window above 256 MiB");
    EXPECT_EQ(to_string(PatchError::Corrupt), "the patch is corrupt or was made from another file");
}

} // namespace
} // namespace zento::patch
