/*
 * Checks how a product name and release number are read back from a trusted comment, along with an
 * optional index hash. Position decides: the statement must stand right before the binding text,
 * and the index field right before the statement, so whatever a tool writes earlier in the comment
 * cannot pass for either. Each table pairs a comment with the expected value or nullopt, and
 * refused inputs mostly differ from a good one in a single detail. The last test covers the same
 * statement written alone to a file, where the text must match exactly.
 */
#include "signature/release_statement.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zento::minisign {
namespace {

// The hash here has only four digits, so the cases that succeed also show that reading a statement
// does not require a full SHA-256 in the binding.
constexpr std::string_view BINDING = "zento: delete-sha256=e3b0 exe=Zento.exe";

TEST(ReleaseStatement, TheSignedFieldsAreTheLastTwoBeforeTheBinding) {
    struct Case {
        // Printed when a case fails, since the comments themselves look much alike.
        std::string name;
        std::string comment;
        std::optional<ReleaseStatement> expected;
    };
    const std::string binding(BINDING);
    // A statement has one accepted spelling: single spaces, product before number, a lower-case
    // product of 1 to 64 characters, and a number without sign or leading zero, though 0 itself is
    // fine. The number must fit 64 bits, so 18446744073709551615 is read and one more is refused
    // rather than wrapped to 0. In the case with text after the binding, the answer stays 2, not
    // 9.
    const std::vector<Case> cases = {
        {"as pack writes it",
         "file:zento-2.0.zip made-by:zento-release 1.0.0 (c6d6334) product:zento number:3 " + binding,
         ReleaseStatement{"zento", 3}},
        {"alone", "product:a.b_c-9 number:0 " + binding, ReleaseStatement{"a.b_c-9", 0}},
        {"the largest number", "product:zento number:18446744073709551615 " + binding,
         ReleaseStatement{"zento", 18'446'744'073'709'551'615u}},
        {"a file name that states other fields first",
         "file:product:other number:9 product:zento number:2 " + binding, ReleaseStatement{"zento", 2}},
        {"the binding's own text after it does not count",
         "product:zento number:2 " + binding + " product:zento number:9", ReleaseStatement{"zento", 2}},
        {"no binding", "product:zento number:3", std::nullopt},
        {"no fields", "timestamp:1767225600 " + binding, std::nullopt},
        {"fields in the other order", "number:3 product:zento " + binding, std::nullopt},
        {"something between them and the binding", "product:zento number:3 made-by:x " + binding,
         std::nullopt},
        {"a glued product field", "xproduct:zento number:3 " + binding, std::nullopt},
        {"two spaces", "product:zento  number:3 " + binding, std::nullopt},
        {"no space before the binding", "product:zento number:3" + binding, std::nullopt},
        {"a leading zero", "product:zento number:03 " + binding, std::nullopt},
        {"a sign", "product:zento number:+3 " + binding, std::nullopt},
        {"past 2^64 - 1", "product:zento number:18446744073709551616 " + binding, std::nullopt},
        {"an empty product", "product: number:3 " + binding, std::nullopt},
        {"an upper-case product", "product:Zento number:3 " + binding, std::nullopt},
        {"a product of 65 characters", "product:" + std::string(65, 'a') + " number:3 " + binding,
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signed_statement(c.comment), c.expected) << c.name;
    }
    // The longest product accepted, one character below the refused case of 65 in the table.
    EXPECT_EQ(signed_statement("product:" + std::string(64, 'a') + " number:1 " + binding),
              (ReleaseStatement{std::string(64, 'a'), 1}));
}

TEST(ReleaseStatement, TheIndexFieldIsTheOneRightBeforeTheStatement) {
    ContentHash hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) {
        // The cast keeps the low 8 bits: i = 28 gives 252, or fc, and i = 29 gives 261, or 05. The
        // bytes thus cover high and low values and repeat no simple pattern.
        hash[i] = static_cast<std::uint8_t>(i * 9);
    }
    const std::string hex = "0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17";
    // Ties the handwritten hex to the hash before the table uses it; without this, a slip in the
    // hex would look like a parser failure. It also fixes that the field is written in lower case,
    // while reading takes either case.
    ASSERT_EQ(index_field(hash), "index:" + hex);
    const std::string binding(BINDING);
    const std::string tool = "file:zento-2.0.zip made-by:zento-release 1.0.0 (c6d6334) ";
    struct Case {
        std::string name;
        std::string comment;
        // Whether the hash is expected back; otherwise the result must be nullopt, not a zero
        // hash.
        bool binds;
    };
    // The field depends on the statement: with no statement or no binding after it, the index is
    // not read either. Placed after the statement, it also parts the statement from the binding.
    // The short hash drops two digits and so has 62, or 31 bytes.
    const std::vector<Case> cases = {
        {"as pack writes it", tool + "index:" + hex + " product:zento number:3 " + binding, true},
        {"at the start", "index:" + hex + " product:zento number:3 " + binding, true},
        {"upper-case hex",
         "index:" + std::string("0009121B242D363F48515A636C757E879099A2ABB4BDC6CFD8E1EAF3FC050E17") +
             " product:zento number:3 " + binding,
         true},
        {"no index field", tool + "product:zento number:3 " + binding, false},
        {"not right before the statement", "index:" + hex + " made-by:x product:zento number:3 " + binding,
         false},
        {"after the statement", "product:zento number:3 index:" + hex + " " + binding, false},
        {"no statement", tool + "index:" + hex + " " + binding, false},
        {"no binding", tool + "index:" + hex + " product:zento number:3", false},
        {"a glued field", "xindex:" + hex + " product:zento number:3 " + binding, false},
        {"a short hash", "index:" + hex.substr(2) + " product:zento number:3 " + binding, false},
        {"two spaces", "index:" + hex + "  product:zento number:3 " + binding, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signed_index_hash(c.comment), c.binds ? std::optional(hash) : std::nullopt) << c.name;
    }
    // The statement reads the same with the field before it.
    EXPECT_EQ(signed_statement(cases[0].comment), (ReleaseStatement{"zento", 3}));
}

TEST(ReleaseStatement, TheFileHoldsTheFieldsAndOneLineEnd) {
    EXPECT_EQ(statement_file_text({"zento", 12}), "product:zento number:12\n");
    EXPECT_EQ(parse_statement_file("product:zento number:12\n"), (ReleaseStatement{"zento", 12}));
    // Only the exact text that statement_file_text writes is read back. A missing, doubled or CR
    // LF line end, a leading space and an empty file are all refused, so an editor that changes
    // line ends makes the file unreadable.
    for (const std::string_view text : {"product:zento number:12", "product:zento number:12\r\n",
                                        "product:zento number:12\n\n", " product:zento number:12\n", ""}) {
        EXPECT_EQ(parse_statement_file(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace zento::minisign
