/*
 * Checks one option table from end to end: parse turns arguments into a request with its given
 * values or into a Failure, describe puts a Failure into words, synopsis, description and help lay
 * out the texts, and answer prints the outcome and picks the exit code. COMMAND is shared by
 * nearly all the tests, so a change to its tables also changes the expected usage, help and
 * messages. Values typed by the user must not turn up in a failure; hunter2 plays such a value
 * throughout.
 */
#include "common/options.h"

#include <array>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace zento::options {
namespace {

constexpr std::array<std::string_view, 3> SPEEDS = {"slow", "fast", "faster"};
// --from-folder and --from-package share the alternatives word, which puts them into one bracket
// in the usage and makes them exclude each other without an entry in EXCLUSIONS. Only --root may
// be repeated. --speed has choices in place of a value name, so the usage shows the choices
// themselves.
constexpr Option OPTIONS[] = {
    {.name = "--out", .value = "DIR", .about = "where it goes", .required = true},
    {.name = "--quiet", .about = "says nothing"},
    {.name = "--root", .value = "PEM", .about = "trusted too", .repeatable = true},
    {.name = "--speed", .about = "how fast", .choices = SPEEDS},
    {.name = "--from-folder", .value = "DIR", .about = "the folder before", .alternatives = "before"},
    {.name = "--from-package", .value = "ZIP", .about = "the package before", .alternatives = "before"},
};
// These two are no alternatives, so they keep separate brackets in the usage, yet giving both is a
// mistake. The order here is the order in the failure: --quiet is named first even when
// --from-package came first.
constexpr Exclusion EXCLUSIONS[] = {{"--quiet", "--from-package"}};
// A refused option is missing from OPTIONS and stays an unknown option; the text is only added to
// the message.
constexpr Refusal REFUSALS[] = {{"--secret", "secrets come from a file"}};
const Command COMMAND{.program = "tool run",
                      .summary = "Runs the tool once.",
                      .options = OPTIONS,
                      .exclusions = EXCLUSIONS,
                      .refusals = REFUSALS};

// The descriptions line up two columns after the longest entry, --speed with its choices, which is
// 24 characters wide. The last two rows have no entry in OPTIONS: help adds them for every
// command.
const std::string HELP = "usage: tool run --out DIR [--quiet] [--root PEM]... [--speed slow|fast|faster]\n"
                         "                [--from-folder DIR | --from-package ZIP]\n"
                         "\n"
                         "Runs the tool once.\n"
                         "\n"
                         "  --out DIR                 where it goes\n"
                         "  --quiet                   says nothing\n"
                         "  --root PEM                trusted too\n"
                         "  --speed slow|fast|faster  how fast\n"
                         "  --from-folder DIR         the folder before\n"
                         "  --from-package ZIP        the package before\n"
                         "  -h, --help                this help\n"
                         "  -V, --version             the program's version\n";

std::expected<CommandLine, Failure> parsed(const std::vector<std::string>& arguments) {
    return parse(COMMAND, arguments);
}

TEST(Options, ValuesFollowAsTheNextArgumentOrAfterTheEqualsSign) {
    const auto line = parsed({"--root=a.pem", "--out", "build", "--quiet", "--root", "b=c.pem",
                              "--speed=fast", "--from-folder", "--x", "--root=--d.pem"});
    // A next argument that starts with -- is not taken as a value, so the line fails at
    // --from-folder although --x follows it. The second half of the test passes the same value
    // after an equals sign, where it is accepted.
    ASSERT_FALSE(line) << "--from-folder took a value that starts with --";
    EXPECT_EQ(line.error(), (Failure{Mistake::MissingValue, "--from-folder", "", 0}));

    const auto taken = parsed({"--root=a.pem", "--out", "build", "--quiet", "--root", "b=c.pem",
                               "--speed=fast", "--from-folder=--x", "--root=--d.pem"});
    // The values may be read only once the parse is known to have succeeded, so this stops the
    // test instead of going on.
    ASSERT_TRUE(taken) << describe(COMMAND, taken.error());
    EXPECT_EQ(taken->request, Request::Run);
    const Given& given = taken->given;
    EXPECT_EQ(given.value("--out"), "build");
    EXPECT_TRUE(given.has("--quiet"));
    // An option without a value and an option that was not given both read as empty text; only has
    // tells them apart.
    EXPECT_EQ(given.value("--quiet"), "");
    // Repeated values keep the order of the arguments, whichever way each was written. Only the
    // first equals sign after the name splits, so --root=b=c.pem and the separate b=c.pem would
    // not be confused with an option of their own.
    EXPECT_EQ(given.values("--root"), (std::vector<std::string_view>{"a.pem", "b=c.pem", "--d.pem"}));
    EXPECT_EQ(given.value("--speed"), "fast");
    EXPECT_EQ(given.value("--from-folder"), "--x");
    EXPECT_FALSE(given.has("--from-package"));
    EXPECT_EQ(given.value("--from-package"), "");
}

TEST(Options, HelpAndVersionWinWhereverTheyStand) {
    const std::vector<std::pair<std::vector<std::string>, Request>> cases = {
        {{"--help"}, Request::Help},
        {{"-h"}, Request::Help},
        {{"--out", "--help"}, Request::Help}, // where a value was due
        {{"--secret=hunter2", "--bogus", "stray", "-h"}, Request::Help},
        {{"--version"}, Request::Version},
        {{"--out", "x", "-V"}, Request::Version},
        {{"-V", "--help"}, Request::Version}, // the first of them
        {{"--out=--help"}, Request::Run},     // a value, not an option
    };
    // Arguments that hold several mistakes still succeed here as long as a help or version option
    // stands among them as an argument of its own.
    for (const auto& [arguments, request] : cases) {
        const auto line = parsed(arguments);
        ASSERT_TRUE(line) << testing::PrintToString(arguments);
        EXPECT_EQ(line->request, request) << testing::PrintToString(arguments);
    }
}

// In a Failure the option comes first, then the other option of an excluded pair, then a position
// that is 0 except for stray arguments. Positions count from 1, so hunter2 after --out x is
// argument 3. A stray argument is told by position alone, since its text may be a misplaced
// secret, and for the same reason -phunter2 is cut down to -p. Alternatives are named in the order
// given, unlike a pair from EXCLUSIONS.
TEST(Options, MistakesAreNamedWithoutTheValues) {
    const std::vector<std::pair<std::vector<std::string>, Failure>> cases = {
        {{}, {Mistake::MissingRequired, "--out", "", 0}},
        {{"--quiet"}, {Mistake::MissingRequired, "--out", "", 0}},
        {{"--out"}, {Mistake::MissingValue, "--out", "", 0}},
        {{"--out="}, {Mistake::MissingValue, "--out", "", 0}},
        {{"--out", ""}, {Mistake::MissingValue, "--out", "", 0}},
        {{"--out", "--quiet"}, {Mistake::MissingValue, "--out", "", 0}},
        {{"--out", "x", "--quiet=yes"}, {Mistake::UnwantedValue, "--quiet", "", 0}},
        {{"--out", "x", "--help=me"}, {Mistake::UnwantedValue, "--help", "", 0}},
        {{"--out", "x", "--pass=hunter2"}, {Mistake::UnknownOption, "--pass", "", 0}},
        {{"--out", "x", "-phunter2"}, {Mistake::UnknownOption, "-p", "", 0}},
        {{"--out", "x", "hunter2"}, {Mistake::StrayArgument, "", "", 3}},
        {{"--out", "x", "--"}, {Mistake::StrayArgument, "", "", 3}},
        {{"-", "--out", "x"}, {Mistake::StrayArgument, "", "", 1}},
        {{"--out", "x", "--out", "y"}, {Mistake::GivenTwice, "--out", "", 0}},
        {{"--quiet", "--quiet", "--out", "x"}, {Mistake::GivenTwice, "--quiet", "", 0}},
        {{"--out", "x", "--speed", "fastest"}, {Mistake::NotAChoice, "--speed", "", 0}},
        {{"--from-package=a", "--from-folder", "b", "--out", "x"},
         {Mistake::Excluded, "--from-package", "--from-folder", 0}},
        {{"--from-package=a", "--quiet", "--out", "x"}, {Mistake::Excluded, "--quiet", "--from-package", 0}},
        // The first mistake in the order of the arguments; exclusions before what is missing.
        {{"--bad", "--out"}, {Mistake::UnknownOption, "--bad", "", 0}},
        {{"--from-package=a", "--quiet"}, {Mistake::Excluded, "--quiet", "--from-package", 0}},
    };
    for (const auto& [arguments, failure] : cases) {
        const auto line = parsed(arguments);
        ASSERT_FALSE(line) << testing::PrintToString(arguments);
        EXPECT_EQ(line.error(), failure) << testing::PrintToString(arguments);
    }
}

TEST(Options, MistakesInWords) {
    // The escape character in the second name must come out as U+FFFD, or the message could drive
    // the terminal it is printed on, while the Vietnamese letter stays. --secrets only begins with
    // the refused --secret but gets the same hint.
    const std::vector<std::pair<Failure, std::string>> cases = {
        {{Mistake::UnknownOption, "--pass", "", 0}, "unknown option --pass"},
        {{Mistake::UnknownOption, "--thư\x1b[2J", "", 0}, "unknown option --thư\uFFFD[2J"},
        {{Mistake::UnknownOption, "--secret", "", 0}, "unknown option --secret: secrets come from a file"},
        {{Mistake::UnknownOption, "--secrets", "", 0}, "unknown option --secrets: secrets come from a file"},
        {{Mistake::StrayArgument, "", "", 4}, "argument 4 is not an option"},
        {{Mistake::MissingValue, "--out", "", 0}, "missing value for --out"},
        {{Mistake::UnwantedValue, "--quiet", "", 0}, "--quiet takes no value"},
        {{Mistake::GivenTwice, "--out", "", 0}, "--out given twice"},
        {{Mistake::MissingRequired, "--out", "", 0}, "--out DIR is required"},
        {{Mistake::Excluded, "--from-folder", "--from-package", 0},
         "--from-folder and --from-package exclude each other"},
        {{Mistake::NotAChoice, "--speed", "", 0}, "--speed takes slow, fast or faster"},
    };
    for (const auto& [failure, words] : cases) {
        EXPECT_EQ(describe(COMMAND, failure), words);
    }
}

TEST(Options, UsageAndHelpComeFromTheTable) {
    EXPECT_EQ(synopsis(COMMAND),
              "usage: tool run --out DIR [--quiet] [--root PEM]... [--speed slow|fast|faster]\n"
              "                [--from-folder DIR | --from-package ZIP]\n");
    // The second argument replaces the leading "usage: ". It has the same seven columns here, so
    // the continuation line keeps its indent of 16.
    EXPECT_EQ(synopsis(COMMAND, "       "), "       tool run --out DIR [--quiet] [--root PEM]... [--speed "
                                            "slow|fast|faster]\n"
                                            "                [--from-folder DIR | --from-package ZIP]\n");
    EXPECT_EQ(help(COMMAND), HELP);
}

TEST(Options, LongTextsWrapAtAHundredColumns) {
    constexpr Option LONG_OPTIONS[] = {
        {.name = "--a-rather-long-option-name", .value = "VALUE", .about = "a", .required = true},
        {.name = "--another-rather-long-option-name", .value = "VALUE", .about = "b", .required = true},
        {.name = "--a-third-option", .value = "VALUE", .about = "c"},
    };
    const Command command{.program = "tool",
                          .summary = "One sentence that goes on for long enough to need a second line, as "
                                     "the summaries of commands with many options often do.",
                          .options = LONG_OPTIONS};
    // The first line is 85 columns long. The third option needs a space and 24 more, which makes
    // 110, so it moves to a line indented to the end of "usage: tool ". A break falls between
    // options, never between a name and its value.
    EXPECT_EQ(synopsis(command),
              "usage: tool --a-rather-long-option-name VALUE --another-rather-long-option-name VALUE\n"
              "            [--a-third-option VALUE]\n");
    // The first line ends at column 99, as the next word would take it to 104. Later lines of a
    // description are not indented.
    EXPECT_EQ(description(command, "tool:"), "tool: One sentence that goes on for long enough to need a "
                                             "second line, as the summaries of commands\n"
                                             "with many options often do.\n");
}

TEST(Options, TheAnswerGoesToItsStreamWithItsExitCode) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> code;
        std::string out;
        std::string err;
    };
    const std::string usage =
        "usage: tool run --out DIR [--quiet] [--root PEM]... [--speed slow|fast|faster]\n"
        "                [--from-folder DIR | --from-package ZIP]\n";
    // No exit code means that nothing was printed and the program should go on to run. Help and
    // version go to the output stream with code 0; a mistake goes to the error stream with code 2,
    // followed by the usage.
    const std::vector<Case> cases = {
        {{"--out", "x"}, std::nullopt, "", ""},
        {{"-V"}, 0, "tool 9.9 (abcdef0)\n", ""},
        {{"--out", "x", "--help"}, 0, HELP, ""},
        {{"--out", "x", "--secret=hunter2"},
         2,
         "",
         "tool run: unknown option --secret: secrets come from a file\n" + usage},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // The version text is passed without a line break, and answer adds it.
        EXPECT_EQ(answer(COMMAND, parsed(c.arguments), "tool 9.9 (abcdef0)", out, err), c.code);
        EXPECT_EQ(out.str(), c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(err.str(), c.err) << testing::PrintToString(c.arguments);
    }
}

} // namespace
} // namespace zento::options
