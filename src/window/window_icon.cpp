#include "window/window_icon.h"

#include <utility>

namespace zento {

namespace resources {
extern const std::span<const unsigned char> icon_ico;
}

std::span<const unsigned char> embedded_icon() {
    return resources::icon_ico;
}

IconImage window_icon(std::span<const unsigned char> file) {
    if (auto icon = decode_ico(file)) {
        return std::move(*icon);
    }
    return IconImage{{0, 0, 0, 0}, 1, 1};
}

} // namespace zento
