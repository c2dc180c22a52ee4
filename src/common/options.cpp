/*
 * Reads a command line against a command's option table and makes the help from the same table.
 * parse looks for a help or version request in all the arguments, then lets take move one option
 * at a time into Given, and checks exclusions and required options once everything is read. The
 * first mistake found ends the reading and comes back as a Failure, which describe puts into
 * words. synopsis and description wrap their text through filled, while option_list aligns its own
 * columns. answer joins both halves, printing whatever does not run the command.
 */
#include "common/options.h"

#include "common/text.h"

#include <algorithm>

namespace zento::options {

namespace {

constexpr std::string_view LONG_PREFIX = "--";
constexpr std::size_t LINE_WIDTH = 100;
constexpr std::size_t ABOUT_GAP = 2;

// Every command's own: they answer before anything else is read.
constexpr Option HELP{.name = "--help", .about = "this help"};
constexpr Option VERSION{.name = "--version", .about = "the program's version"};
constexpr std::string_view HELP_SHORT = "-h";
constexpr std::string_view VERSION_SHORT = "-V";

// Only a whole argument matches: "--help=x" is no request and goes on to take.
std::optional<Request> request_of(std::string_view argument) {
    if (argument == HELP.name || argument == HELP_SHORT) {
        return Request::Help;
    }
    if (argument == VERSION.name || argument == VERSION_SHORT) {
        return Request::Version;
    }
    return std::nullopt;
}

// Choices alone are enough: value may stay empty then, because shown_value lists the choices in
// its place.
bool takes_value(const Option& option) {
    return !option.value.empty() || !option.choices.empty();
}

// Names must match in full; there are no abbreviations. The pointer leads into the command's table
// and is valid only as long as that is.
const Option* find_option(const Command& command, std::string_view name) {
    const auto found = std::ranges::find(command.options, name, &Option::name);
    return found == command.options.end() ? nullptr : &*found;
}

Failure failure(Mistake mistake, std::string_view name, std::string_view other = {}) {
    return Failure{mistake, std::string(name), std::string(other), 0};
}

// The option given before of the same alternatives as option, if any.
const Option* given_alternative(const Command& command, const Given& given, const Option& option) {
    if (option.alternatives.empty()) {
        return nullptr;
    }
    for (const Option& other : command.options) {
        // Compared by address, so that option itself is skipped: a repeatable one does not exclude
        // its own second use.
        if (&other != &option && other.alternatives == option.alternatives && given.has(other.name)) {
            return &other;
        }
    }
    return nullptr;
}

// One argument that starts with "--" (and its value, from the next one when due) into given.
std::expected<void, Failure> take(const Command& command, std::span<const std::string> arguments,
                                  std::size_t& at, Given& given) {
    const std::string_view argument = arguments[at];
    const std::size_t equals = argument.find('=');
    // Without '=' equals is npos and substr gives the whole argument. Only the first '=' splits:
    // "--a=b=c" is "--a" with the value "b=c".
    const std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(command, name);
    if (option == nullptr) {
        // parse has already answered the bare forms, so here the name had a '=' after it.
        if (name == HELP.name || name == VERSION.name) {
            return std::unexpected(failure(Mistake::UnwantedValue, name));
        }
        return std::unexpected(failure(Mistake::UnknownOption, name));
    }
    std::string value;
    if (!takes_value(*option)) {
        if (equals != std::string_view::npos) {
            return std::unexpected(failure(Mistake::UnwantedValue, name));
        }
    } else if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
    } else if (at + 1 < arguments.size() && !arguments[at + 1].starts_with(LONG_PREFIX)) {
        // Advances the caller's index too, so that parse does not read the value again as an
        // option. A value may start with a single dash.
        value = arguments[++at];
    }
    // Covers "--out" at the end, "--out=" and an empty next argument alike.
    if (takes_value(*option) && value.empty()) {
        return std::unexpected(failure(Mistake::MissingValue, name));
    }
    if (!option->choices.empty() && std::ranges::find(option->choices, value) == option->choices.end()) {
        return std::unexpected(failure(Mistake::NotAChoice, name));
    }
    if (given.has(name) && !option->repeatable) {
        return std::unexpected(failure(Mistake::GivenTwice, name));
    }
    if (const Option* other = given_alternative(command, given, *option)) {
        // The option given earlier is named first, the one just read second.
        return std::unexpected(failure(Mistake::Excluded, other->name, name));
    }
    // Stores the table's name, not the view cut from the argument: Given keeps only a view, which
    // then does not depend on the arguments staying alive.
    given.add(option->name, std::move(value));
    return {};
}

// What the usage shows for an option's value: its name, or its choices ("zstd|deflate|store").
std::string shown_value(const Option& option) {
    if (option.choices.empty()) {
        return std::string(option.value);
    }
    std::string choices;
    for (const std::string_view choice : option.choices) {
        choices += (choices.empty() ? "" : "|") + std::string(choice);
    }
    return choices;
}

std::string label(const Option& option) {
    return takes_value(option) ? std::string(option.name) + " " + shown_value(option)
                               : std::string(option.name);
}

// The words of the synopsis: "--out DIR", "[--exe NAME]", "[--previous DIR | --previous-package ZIP]",
// "[--ca-file PEM]...".
std::vector<std::string> synopsis_words(const Command& command) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < command.options.size(); ++at) {
        const Option& option = command.options[at];
        std::string word = label(option);
        // Only neighbours in the table join one pair of brackets, and at moves past them.
        // Alternatives listed apart would each get brackets of their own, so keep them adjacent.
        while (!option.alternatives.empty() && at + 1 < command.options.size() &&
               command.options[at + 1].alternatives == option.alternatives) {
            word += " | " + label(command.options[++at]);
        }
        // Alternatives are bracketed even when marked required. For a group, the first option
        // decides about the dots.
        const bool bare = option.required && option.alternatives.empty();
        words.push_back((bare ? word : "[" + word + "]") + (option.repeatable ? "..." : ""));
    }
    return words;
}

// start, then the words after it one space apart, in lines of at most LINE_WIDTH columns (a longer word
// alone) whose continuations are indented by indent; a line feed after the last.
std::string filled(std::string_view start, std::span<const std::string> words, std::size_t indent) {
    std::string text(start);
    std::size_t line_start = 0;
    for (const std::string& word : words) {
        const std::size_t line_length = text.size() - line_start;
        // The 1 is the space between: after 60 columns a word of 39 ends at 100 and stays, one of
        // 40 wraps. The test against indent keeps the first word of a synopsis beside the
        // program's name, where the line is one short of indent, and keeps an empty start from
        // producing a blank first line.
        if (line_length > indent && line_length + 1 + word.size() > LINE_WIDTH) {
            text += "\n";
            line_start = text.size();
            text += std::string(indent, ' ') + word;
        } else {
            text += (text.size() == line_start ? "" : " ") + word;
        }
    }
    return text + "\n";
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        // After the last space find returns npos; min turns it into the text's end, since npos + 1
        // would wrap to 0 and start the loop over. Runs of spaces give end == at and add no word.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            words.emplace_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

std::string option_line(std::string_view shown, std::string_view about, std::size_t column) {
    std::string line = "  " + std::string(shown);
    // column must not be less than line.size(), or the subtraction wraps to a huge count.
    // option_list ensures this by measuring every label first.
    line.append(column - line.size(), ' ');
    return line + std::string(about) + "\n";
}

} // namespace

bool Given::has(std::string_view name) const {
    return std::ranges::find(entries_, name, &Entry::name) != entries_.end();
}

// The view points into entries_, so a later add may invalidate it. A flag and an option not given
// both yield an empty view; has tells them apart.
std::string_view Given::value(std::string_view name) const {
    const auto found = std::ranges::find(entries_, name, &Entry::name);
    return found == entries_.end() ? std::string_view() : std::string_view(found->value);
}

std::vector<std::string_view> Given::values(std::string_view name) const {
    std::vector<std::string_view> found;
    for (const Entry& entry : entries_) {
        if (entry.name == name) {
            found.push_back(entry.value);
        }
    }
    return found;
}

// Checks nothing: take has already ruled out unwanted repeats. The text behind name must outlive
// this object.
void Given::add(std::string_view name, std::string value) {
    entries_.push_back({name, std::move(value)});
}

std::expected<CommandLine, Failure> parse(const Command& command, std::span<const std::string> arguments) {
    // A pass of its own, because in a single loop a mistake further left would be returned before
    // the request was seen.
    for (const std::string& argument : arguments) {
        if (const auto request = request_of(argument)) {
            return CommandLine{*request, {}};
        }
    }
    CommandLine line;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // An empty argument, "-" and "--" count as stray too. Only the position is kept, counted
        // from 1.
        if (argument == LONG_PREFIX || argument == "-" || !argument.starts_with('-')) {
            return std::unexpected(Failure{Mistake::StrayArgument, {}, {}, at + 1});
        }
        if (!argument.starts_with(LONG_PREFIX)) {
            // A short option, perhaps glued to a value ("-pVALUE"): named by its letter alone.
            return std::unexpected(failure(Mistake::UnknownOption, argument.substr(0, 2)));
        }
        if (auto taken = take(command, arguments, at, line.given); !taken) {
            return std::unexpected(std::move(taken.error()));
        }
    }
    // Checked after the loop, so the order typed does not matter; the message names the two as the
    // table does.
    for (const Exclusion& exclusion : command.exclusions) {
        if (line.given.has(exclusion.one) && line.given.has(exclusion.other)) {
            return std::unexpected(failure(Mistake::Excluded, exclusion.one, exclusion.other));
        }
    }
    // With several missing, the first in table order is reported.
    for (const Option& option : command.options) {
        if (option.required && !line.given.has(option.name)) {
            return std::unexpected(failure(Mistake::MissingRequired, option.name));
        }
    }
    return line;
}

std::string describe(const Command& command, const Failure& failure) {
    // Null when the name is not in the table, which the cases below that use it allow for.
    const Option* option = find_option(command, failure.name);
    switch (failure.mistake) {
    case Mistake::UnknownOption:
        for (const Refusal& refusal : command.refusals) {
            // The first match wins, so a longer prefix has to stand before a shorter one that it
            // starts with.
            if (failure.name.starts_with(refusal.prefix)) {
                return "unknown option " + shown_input(failure.name) + ": " + std::string(refusal.advice);
            }
        }
        return "unknown option " + shown_input(failure.name);
    case Mistake::StrayArgument:
        return "argument " + std::to_string(failure.position) + " is not an option";
    case Mistake::MissingValue:
        return "missing value for " + failure.name;
    case Mistake::UnwantedValue:
        return failure.name + " takes no value";
    case Mistake::GivenTwice:
        return failure.name + " given twice";
    case Mistake::MissingRequired:
        // The label includes the value, as in "--out DIR is required".
        return (option == nullptr ? failure.name : label(*option)) + " is required";
    case Mistake::Excluded:
        return failure.name + " and " + failure.other + " exclude each other";
    case Mistake::NotAChoice: {
        std::string choices;
        const std::size_t count = option == nullptr ? 0 : option->choices.size();
        for (std::size_t at = 0; at < count; ++at) {
            // Three choices read "zstd, deflate or store". A single choice gets no joiner, because
            // at == 0 is tested first.
            choices += (at == 0 ? "" : at + 1 == count ? " or " : ", ") + std::string(option->choices[at]);
        }
        return failure.name + " takes " + choices;
    }
    }
    return {};
}

std::string synopsis(const Command& command, std::string_view lead) {
    const std::string first = std::string(lead) + std::string(command.program);
    // The indent is the column of the first option: "usage: " and a program of 5 characters give 7
    // + 5 + 1 = 13.
    return filled(first, synopsis_words(command), first.size() + 1);
}

std::string option_list(const Command& command) {
    const std::string help_shown = std::string(HELP_SHORT) + ", " + std::string(HELP.name);
    const std::string version_shown = std::string(VERSION_SHORT) + ", " + std::string(VERSION.name);
    // The two built-in lines count towards the width as well; with shorter options alone their
    // padding would wrap below zero.
    std::size_t widest = std::max(help_shown.size(), version_shown.size());
    for (const Option& option : command.options) {
        widest = std::max(widest, label(option).size());
    }
    // The 2 is the indent that option_line puts first. If "-V, --version" with its 13 characters
    // is widest, the texts start after 2 + 13 + 2 = 17 columns.
    const std::size_t column = 2 + widest + ABOUT_GAP;
    std::string text;
    for (const Option& option : command.options) {
        text += option_line(label(option), option.about, column);
    }
    return text + option_line(help_shown, HELP.about, column) +
           option_line(version_shown, VERSION.about, column);
}

std::string description(const Command& command, std::string_view lead) {
    return filled(lead, words_of(command.summary), 0);
}

std::string help(const Command& command) {
    // Each part ends in a line feed, so one more makes the empty line between them.
    return synopsis(command) + "\n" + description(command) + "\n" + option_list(command);
}

std::optional<int> answer(const Command& command, const std::expected<CommandLine, Failure>& line,
                          std::string_view version_line, std::ostream& out, std::ostream& err) {
    if (!line) {
        print_mistake(command, describe(command, line.error()), err);
        return EXIT_USAGE;
    }
    switch (line->request) {
    case Request::Help:
        out << help(command);
        return 0;
    case Request::Version:
        out << version_line << '\n';
        return 0;
    case Request::Run:
        break;
    }
    // Reached only for Run: the caller goes on with the options in line.
    return std::nullopt;
}

void print_mistake(const Command& command, std::string_view text, std::ostream& err) {
    // No line feed at the end, since the synopsis brings its own.
    err << command.program << ": " << text << '\n' << synopsis(command);
}

} // namespace zento::options
