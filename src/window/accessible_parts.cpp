#include "window/accessible_parts.h"

#include "catalogue/catalogue.h"

#include <algorithm>
#include <array>

namespace zento {

namespace {

constexpr std::array STATUS_PARTS{AccessiblePart::StatusText, AccessiblePart::Progress};
constexpr std::array FAILURE_PARTS{AccessiblePart::FailureTitle, AccessiblePart::FailureText,
                                   AccessiblePart::CloseButton};

} // namespace

std::span<const AccessiblePart> accessible_parts(WindowReport::Screen screen) {
    if (screen == WindowReport::Screen::Failure) {
        return FAILURE_PARTS;
    }
    return STATUS_PARTS;
}

long number_of(WindowReport::Screen screen, AccessiblePart part) {
    const std::span<const AccessiblePart> parts = accessible_parts(screen);
    const auto found = std::ranges::find(parts, part);
    return found == parts.end() ? WHOLE_WINDOW : static_cast<long>(found - parts.begin()) + 1;
}

std::optional<AccessiblePart> part_numbered(WindowReport::Screen screen, long number) {
    const std::span<const AccessiblePart> parts = accessible_parts(screen);
    if (number < 1 || number > static_cast<long>(parts.size())) {
        return std::nullopt;
    }
    return parts[static_cast<std::size_t>(number - 1)];
}

std::string window_description(const WindowReport& report) {
    return report.screen == WindowReport::Screen::Failure ? report.failure_text : report.status_text;
}

std::string part_name(const WindowReport& report, AccessiblePart part) {
    switch (part) {
    case AccessiblePart::StatusText:
        return report.status_text;
    case AccessiblePart::FailureTitle:
        return report.failure_title;
    case AccessiblePart::FailureText:
        return report.failure_text;
    case AccessiblePart::CloseButton:
        return std::string(text::CLOSE_BUTTON);
    case AccessiblePart::Progress:
        break;
    }
    return {};
}

std::string part_value(const WindowReport& report, AccessiblePart part) {
    if (part != AccessiblePart::Progress || !report.percent) {
        return {};
    }
    return std::to_string(*report.percent) + "%";
}

} // namespace zento
