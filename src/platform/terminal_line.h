#pragma once
// One line on standard error that a program rewrites while it works, when standard error is a terminal.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace zento::platform {

// How the line is rewritten: a carriage return then the text and an erase to the end of the line, or, where
// the terminal takes no control sequences, a carriage return and spaces over what the text left uncovered.
enum class LineRewrite { Sequences, CarriageReturn };

class TerminalLine {
public:
    // nullopt when standard error is not a terminal (a pipe, a file, nothing). POSIX: isatty, and plain
    // carriage returns where TERM is "dumb". Windows: GetConsoleMode on the standard error handle, virtual
    // terminal processing turned on where the console has it (and turned back off at destruction).
    static std::optional<TerminalLine> open();
    TerminalLine(TerminalLine&&) noexcept;
    TerminalLine& operator=(TerminalLine&&) = delete;
    ~TerminalLine();

    LineRewrite rewrite() const { return rewrite_; }
    // The terminal's width in columns, 0 when it does not say.
    std::size_t columns() const;
    // Written to standard error as it is, unbuffered.
    void write(std::string_view bytes) const;

    struct State;

private:
    TerminalLine(LineRewrite rewrite, std::unique_ptr<State> state);
    LineRewrite rewrite_;
    std::unique_ptr<State> state_;
};

} // namespace zento::platform
