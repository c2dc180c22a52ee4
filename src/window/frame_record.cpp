#include "window/frame_record.h"

#include <imgui.h>
#include <utility>

namespace zento {

namespace {

template <typename T>
void append(std::vector<unsigned char>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
void append_all(std::vector<unsigned char>& out, const ImVector<T>& values) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.Data);
    out.insert(out.end(), bytes, bytes + values.size_in_bytes());
}

// Field by field: the commands' padding is no part of what they draw.
void serialise(const ImDrawData& data, std::vector<unsigned char>& out) {
    out.clear();
    append(out, data.DisplayPos);
    append(out, data.DisplaySize);
    append(out, data.FramebufferScale);
    append(out, data.CmdListsCount);
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        append(out, list.CmdBuffer.Size);
        for (const ImDrawCmd& command : list.CmdBuffer) {
            append(out, command.ClipRect);
            append(out, command.TextureId);
            append(out, command.VtxOffset);
            append(out, command.IdxOffset);
            append(out, command.ElemCount);
            append(out, command.UserCallback);
            append(out, command.UserCallbackData);
        }
        append(out, list.VtxBuffer.Size);
        append_all(out, list.VtxBuffer);
        append(out, list.IdxBuffer.Size);
        append_all(out, list.IdxBuffer);
    }
}

} // namespace

bool FrameRecord::changed(const ImDrawData& data) {
    serialise(data, current_);
    const bool differs = current_ != last_;
    std::swap(last_, current_);
    return differs;
}

} // namespace zento
