#pragma once
// A command's options as one table: the command line read against it, its mistakes as values, and the usage
// and help made from the same table.
//
// Every option is long ("--out"). A value follows either as the next argument ("--out DIR") or after '=' in
// the same one ("--out=DIR"); a next argument that starts with "--" is never taken as a value (give it after
// '='). An empty value is a missing one. "--help"/"-h" and "--version"/"-V" belong to every command and win
// wherever they stand, even where a value was due. No mistake shows a value: an unknown option is named up
// to its '=', a stray argument by its position, so that a secret typed in the wrong place is not printed.

#include <cstddef>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::options {

inline constexpr int EXIT_USAGE = 2; // the command line holds a mistake

struct Option {
    std::string_view name = {};  // "--out"
    std::string_view value = {}; // what its value is, as the usage names it ("DIR"); empty for a flag
    std::string_view about = {}; // what it is for: its line of the help
    bool required = false;
    bool repeatable = false; // each value kept; else a second one is a mistake
    std::span<const std::string_view> choices =
        {}; // the values it takes when not empty (the usage lists them)
    std::string_view alternatives =
        {}; // options of one such name exclude each other; the usage shows [a | b]
};

// Two options that exclude each other where the usage shows them apart.
struct Exclusion {
    std::string_view one;
    std::string_view other;
};

// An unknown option whose name starts with prefix is refused with this advice.
struct Refusal {
    std::string_view prefix;
    std::string_view advice;
};

struct Command {
    std::string_view program = {}; // as the usage and the mistakes name it: "zento-release pack"
    std::string_view summary = {}; // what it does, a sentence or two of the help
    std::span<const Option> options = {};
    std::span<const Exclusion> exclusions = {};
    std::span<const Refusal> refusals = {};
};

enum class Request { Run, Help, Version };

// The options given, each with its value (empty for a flag), in the order given.
class Given {
public:
    bool has(std::string_view name) const;
    // The value of an option given once; empty when not given.
    std::string_view value(std::string_view name) const;
    std::vector<std::string_view> values(std::string_view name) const;

    void add(std::string_view name, std::string value);

private:
    struct Entry {
        std::string_view name; // the table's
        std::string value;
    };
    std::vector<Entry> entries_;
};

struct CommandLine {
    Request request = Request::Run;
    Given given;
};

enum class Mistake {
    UnknownOption,   // name: the argument up to its '='
    StrayArgument,   // position: which argument (from 1) is no option
    MissingValue,    // name
    UnwantedValue,   // name: a flag given with '='
    GivenTwice,      // name
    MissingRequired, // name
    Excluded,        // name and other: both given
    NotAChoice,      // name: its value is none of its choices
};

struct Failure {
    Mistake mistake = Mistake::UnknownOption;
    std::string name;
    std::string other;
    std::size_t position = 0;
    bool operator==(const Failure&) const = default;
};

std::expected<CommandLine, Failure> parse(const Command& command, std::span<const std::string> arguments);

// The mistake as one line, without the program's name: "missing value for --out".
std::string describe(const Command& command, const Failure& failure);

// "usage: zento-release pack --new DIR ... [--exe NAME] ...", wrapped to lines of at most 100 columns (a
// longer word alone), each continuation indented under the first option; every line ends in a line feed.
// lead stands before the program on the first line (on the others, as many spaces).
std::string synopsis(const Command& command, std::string_view lead = "usage: ");

// The summary after lead, wrapped as the synopsis is, its continuations not indented.
std::string description(const Command& command, std::string_view lead = {});

// A line for each option with what it is for, --help and --version last.
std::string option_list(const Command& command);

// The synopsis, the description and the option list, an empty line between them.
std::string help(const Command& command);

// What a command line that does not run the command is answered with: the help on out, the version line on
// out, or the mistake and the synopsis on err. The exit code; nothing when the command is to run.
std::optional<int> answer(const Command& command, const std::expected<CommandLine, Failure>& line,
                          std::string_view version_line, std::ostream& out, std::ostream& err);

// "<program>: <text>" and the synopsis on err, for a mistake found once the options are read.
void print_mistake(const Command& command, std::string_view text, std::ostream& err);

} // namespace zento::options
