#pragma once
// What one frame painted, kept to tell whether the next frame paints anything new.

#include <vector>

struct ImDrawData;

namespace zento {

class FrameRecord {
public:
    // Records data as the last frame; true when it differs from the frame recorded before (always for the
    // first).
    bool changed(const ImDrawData& data);

private:
    std::vector<unsigned char> last_;
    std::vector<unsigned char> current_;
};

} // namespace zento
