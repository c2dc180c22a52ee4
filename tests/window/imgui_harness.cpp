#include "window/imgui_harness.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <set>
#include <vector>

namespace zento::test {

HeadlessImGui::HeadlessImGui(const ScreenStyle& style) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(style.window_width, style.window_height);
    io.DeltaTime = 1.0f / 60.0f;
    fonts_ = setup_fonts(style);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    clear_toolkit_backgrounds(ImGui::GetStyle());
    ImGui::GetStyle().AntiAliasedFill = false;
}

HeadlessImGui::~HeadlessImGui() {
    ImGui::DestroyContext(context_);
}

const ImDrawData& HeadlessImGui::frame(const UpdaterApp& app, WindowCommands& window, Pointer pointer) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer.position;
    io.MouseDown[0] = pointer.down;
    ImGui::NewFrame();
    app.draw(window);
    ImGui::Render();
    return *ImGui::GetDrawData();
}

namespace {

ImU32 opaque(Rgb colour) {
    return IM_COL32(colour.r, colour.g, colour.b, 255);
}

template <typename Visit>
void for_each_vertex(const ImDrawData& data, Visit visit) {
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (int v = 0; v < list.VtxBuffer.Size; ++v) {
            visit(list.VtxBuffer.Data, v, list.VtxBuffer.Size);
        }
    }
}

void append_utf8(std::string& out, unsigned codepoint) {
    char buffer[5] = {};
    ImTextCharToUtf8(buffer, codepoint);
    out += buffer;
}

const ImFontGlyph* glyph_at(ImVec2 uv0, ImVec2 uv1) {
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (glyph.U0 == uv0.x && glyph.V0 == uv0.y && glyph.U1 == uv1.x && glyph.V1 == uv1.y) {
                return &glyph;
            }
        }
    }
    return nullptr;
}

struct GlyphQuad {
    unsigned codepoint;
    float line_top; // the pen's y: the glyph's top less its offset in the line (fonts are drawn unscaled)
};

// Glyph quads are four vertices that sample the atlas away from its white pixel.
std::vector<GlyphQuad> glyph_quads(const ImDrawData& data, Rgb colour) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    std::vector<GlyphQuad> quads;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (int v = 0; v + 3 < list.VtxBuffer.Size;) {
            const ImDrawVert& first = list.VtxBuffer[v];
            if (first.col != opaque(colour) || (first.uv.x == white.x && first.uv.y == white.y)) {
                ++v;
                continue;
            }
            if (const ImFontGlyph* glyph = glyph_at(first.uv, list.VtxBuffer[v + 2].uv)) {
                quads.push_back(GlyphQuad{glyph->Codepoint, first.pos.y - glyph->Y0});
            }
            v += 4;
        }
    }
    return quads;
}

} // namespace

std::optional<ImRect> painted_bounds(const ImDrawData& data, Rgb colour, ImRect region) {
    std::optional<ImRect> bounds;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for_each_vertex(data, [&](const ImDrawVert* vertices, int v, int) {
        const ImDrawVert& vertex = vertices[v];
        if (vertex.col != opaque(colour) || vertex.uv.x != white.x || vertex.uv.y != white.y ||
            !region.Contains(vertex.pos)) {
            return;
        }
        if (!bounds) {
            bounds = ImRect(vertex.pos, vertex.pos);
        } else {
            bounds->Add(vertex.pos);
        }
    });
    return bounds;
}

std::string drawn_text(const ImDrawData& data, Rgb colour) {
    std::string text;
    for (const GlyphQuad& quad : glyph_quads(data, colour)) {
        append_utf8(text, quad.codepoint);
    }
    return text;
}

int drawn_line_count(const ImDrawData& data, Rgb colour) {
    std::set<float> lines;
    for (const GlyphQuad& quad : glyph_quads(data, colour)) {
        lines.insert(std::round(quad.line_top));
    }
    return static_cast<int>(lines.size());
}

std::string without_blanks(std::string_view text) {
    std::string out;
    std::ranges::copy_if(text, std::back_inserter(out), [](char c) { return c != ' ' && c != '\n'; });
    return out;
}

} // namespace zento::test
