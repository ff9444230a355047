/*
 * Draws a DrawList with OpenGL ES 3 in a fixed order: the sky, the world shapes in one instanced
 * draw, then each UI layer's rectangles followed by its texts. Init builds a Gpu that owns the
 * programs, buffers, textures and fonts, and keeps it only if every step succeeded. Draw turns
 * shapes and glyphs into instance structs in scratch vectors, which DrawInstances uploads and the
 * vertex shaders expand from one shared unit quad. Depth testing is off, so drawing order alone
 * decides what covers what. Init, Draw, ReadPixels and destruction all need the GL context to be
 * current.
 */
#include "app/render_gles3/renderer.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/render_gles3/font_atlas.hpp"

namespace pl::render {
namespace {

// How much a hovered button moves toward white, and how much a held one keeps of its colour.
constexpr float kHighlightLighten = 0.3f;
constexpr float kPressedDarken = 0.7f;

// The sky: one triangle that covers the screen, with no vertex data.
constexpr const char* kSkyVertex = R"(#version 300 es
out float vHeight;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vHeight = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
// The colour depends on height alone, from uBottom at the lower edge to uTop at the upper one. The
// triangle reaches beyond the screen, but its visible part spans exactly 0 to 1 in vHeight.
constexpr const char* kSkyFragment = R"(#version 300 es
precision mediump float;
uniform vec4 uTop;
uniform vec4 uBottom;
in float vHeight;
out vec4 oColor;
void main() {
    oColor = vec4(mix(uBottom.rgb, uTop.rgb, clamp(vHeight, 0.0, 1.0)), 1.0);
}
)";

// Boxes, rounded boxes and ellipses, one instance each; uView maps their units to clip space.
// Edges are signed distances, anti-aliased over one pixel at any scale.
constexpr const char* kShapeVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aRect;
layout(location = 2) in vec4 aTurnShape;
layout(location = 3) in vec4 aColor;
uniform vec4 uView;
out vec2 vLocal;
out vec4 vColor;
flat out vec2 vHalf;
flat out vec2 vShape;
void main() {
    vec2 p = aCorner * aRect.zw;
    p = vec2(p.x * aTurnShape.x - p.y * aTurnShape.y, p.x * aTurnShape.y + p.y * aTurnShape.x);
    gl_Position = vec4((p + aRect.xy) * uView.xy + uView.zw, 0.0, 1.0);
    vLocal = aCorner * aRect.zw;
    vHalf = aRect.zw * 0.5;
    vColor = aColor;
    vShape = aTurnShape.zw;
}
)";
// vShape holds the disc flag and the corner radius. The radius is limited to half the shorter
// side: a 10 x 4 box asking for 3 gets 2. d is negative inside, and coverage is 0.5 on the edge, 1
// half a pixel inside and 0 half a pixel outside. highp is needed for the 1e-6 floors, which
// mediump may round to zero; they keep empty shapes and flat distances from dividing by zero.
constexpr const char* kShapeFragment = R"(#version 300 es
precision highp float;
in vec2 vLocal;
in vec4 vColor;
flat in vec2 vHalf;
flat in vec2 vShape;
out vec4 oColor;
void main() {
    float d;
    if (vShape.x > 0.5) {
        // An ellipse: the distance scaled back to units by the gradient's length.
        vec2 q = vLocal / max(vHalf, vec2(1e-6));
        float k = length(q) - 1.0;
        vec2 g = q / max(vHalf, vec2(1e-6));
        d = k / max(length(g) / max(length(q), 1e-6), 1e-6);
    } else {
        float r = min(vShape.y, min(vHalf.x, vHalf.y));
        vec2 q = abs(vLocal) - (vHalf - r);
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    }
    float aa = max(fwidth(d), 1e-6);
    float coverage = clamp(0.5 - d / aa, 0.0, 1.0);
    if (coverage <= 0.0) discard;
    oColor = vec4(vColor.rgb, vColor.a * coverage);
}
)";

// Glyph quads in pixels, sampling the distance-field atlas.
constexpr const char* kTextVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aRect;
layout(location = 2) in vec4 aUv;
layout(location = 3) in vec4 aColor;
uniform vec4 uView;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec2 t = aCorner + 0.5;
    gl_Position = vec4(mix(aRect.xy, aRect.zw, t) * uView.xy + uView.zw, 0.0, 1.0);
    vUv = mix(aUv.xy, aUv.zw, t);
    vColor = aColor;
}
)";
// The field is 0.5 on the outline. fwidth gives its change over one screen pixel, so the soft edge
// stays about one and a half pixels wide at any text size. The floor on w keeps the two smoothstep
// limits apart, since equal limits are undefined.
constexpr const char* kTextFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D uAtlas;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
void main() {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.75, 1e-3);
    float coverage = smoothstep(0.5 - w, 0.5 + w, d);
    if (coverage <= 0.0) discard;
    oColor = vec4(vColor.rgb, vColor.a * coverage);
}
)";

// One box or ellipse as the GPU reads it, in world units or pixels depending on uView. Each row of
// four floats is one vertex attribute (locations 1, 2 and 3), so a change here must be matched in
// Create and in the shape's vertex shader.
struct ShapeInstance {
    float cx, cy, w, h;
    float cosA, sinA, disc, radius;
    float r, g, b, a;
};

// One glyph quad, laid out like ShapeInstance as three attributes of four floats and bound to the
// text shader in Create.
struct GlyphInstance {
    float x0, y0, x1, y1;  // bottom-left, top-right
    float u0, v0, u1, v1;  // atlas at bottom-left, top-right
    float r, g, b, a;
};

// Returns 0 on failure with the driver's message in `log`, which must not be null. The message is
// cut to fit the 1024-byte buffer.
GLuint Compile(GLenum kind, const char* source, std::string* log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
        *log = text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A linked program, or 0 with the compiler's or linker's message in `error`.
GLuint Link(const char* name, const char* vertex, const char* fragment, std::string* error) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, &log);
    // Skipped when the vertex shader failed, so `log` keeps the first message.
    GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment, &log) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char text[1024] = {};
            glGetProgramInfoLog(program, sizeof(text), nullptr, text);
            log = text;
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vs) {
        // Deleting a shader that is still attached only marks it; GL frees it together with the
        // program, so this can follow linking directly.
        glDeleteShader(vs);
    }
    if (fs) {
        glDeleteShader(fs);
    }
    if (!program && error) {
        *error = std::string(name) + " shader: " + log;
    }
    return program;
}

// Works on whatever is bound: the attribute is recorded in the current vertex array and tied to
// the current GL_ARRAY_BUFFER, so both must be bound first.
void InstanceAttribute(GLuint location, int floats, size_t stride, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
    // A divisor of 1 advances the attribute once per instance, so the quad's four vertices share
    // one value.
    glVertexAttribDivisor(location, 1);
}

Color UiColor(const UiRectShape& r) {
    Color c = r.color;
    if (r.pressed) {
        c.r *= kPressedDarken;
        c.g *= kPressedDarken;
        c.b *= kPressedDarken;
    } else if (r.highlighted) {
        c.r += (1 - c.r) * kHighlightLighten;
        c.g += (1 - c.g) * kHighlightLighten;
        c.b += (1 - c.b) * kHighlightLighten;
    }
    return c;
}

}  // namespace

// A vec4 uniform of a program with the value last given to it: a program keeps its uniforms,
// so a frame sets only the ones that changed (each call costs a browser a validated command).
struct Uniform4 {
    GLint location = -1;
    // NaN equals nothing, itself included, so the first Set reaches GL whatever the values are.
    float value[4] = {NAN, NAN, NAN, NAN};
    // glUniform4f writes to the program in use, so that program must be selected with Use first.
    // Otherwise the cache would record a value its program never received, and later calls would
    // skip it.
    void Set(float a, float b, float c, float d) {
        if (a == value[0] && b == value[1] && c == value[2] && d == value[3]) {
            return;
        }
        value[0] = a;
        value[1] = b;
        value[2] = c;
        value[3] = d;
        glUniform4f(location, a, b, c, d);
    }
};

struct Renderer::Gpu {
    // The world's shapes and the UI's are the same shader linked twice, each keeping its view.
    GLuint skyProgram = 0, shapeProgram = 0, uiShapeProgram = 0, textProgram = 0;
    Uniform4 skyTop, skyBottom, shapeView, uiShapeView, textView;
    GLuint current = 0;  // the program in use during a frame
    GLuint corners = 0;  // the unit quad shared by every instance
    // skyVao has no attributes: the sky's shader makes its corners from gl_VertexID.
    GLuint skyVao = 0, shapeVao = 0, textVao = 0;
    GLuint shapeBuffer = 0, textBuffer = 0;  // per-frame instances
    GLuint atlas = 0, displayAtlas = 0;
    FontAtlas font, displayFont;
    bool hasDisplay = false;
    // Scratch kept between frames so a steady frame allocates nothing.
    std::vector<ShapeInstance> shapes;
    // Sort keys for the world's shapes: the layer in the upper 32 bits, the list index in the
    // lower.
    std::vector<uint64_t> order;
    std::vector<GlyphQuad> quads;
    std::vector<GlyphInstance> glyphs;
    std::vector<int> layers;

    // Also runs after a Create that stopped halfway: names still 0 are ignored by the delete
    // calls.
    ~Gpu() {
        glDeleteProgram(skyProgram);
        glDeleteProgram(shapeProgram);
        glDeleteProgram(uiShapeProgram);
        glDeleteProgram(textProgram);
        GLuint buffers[] = {corners, shapeBuffer, textBuffer};
        glDeleteBuffers(3, buffers);
        GLuint arrays[] = {skyVao, shapeVao, textVao};
        glDeleteVertexArrays(3, arrays);
        GLuint textures[] = {atlas, displayAtlas};
        glDeleteTextures(2, textures);
    }

    static GLuint Upload(const FontAtlas& f) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // GL expects rows padded to 4 bytes by default; the atlas has one byte per pixel and no
        // padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, f.width(), f.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     f.pixels().data());
        // The default minifying filter reads mipmaps, and only level 0 is uploaded, so without
        // this the texture would be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }

    // Stops at the first failure and leaves the clean-up to the destructor. The UI font is
    // required; the display face is optional.
    bool Create(std::string* error, const std::string& fontPath,
                const std::string& displayFontPath) {
        // glGetString returns null when no context is current, which makes it a cheap test before
        // any object is created.
        if (!glGetString(GL_VERSION)) {
            if (error) {
                *error = "no current OpenGL ES context";
            }
            return false;
        }
        std::string path = fontPath.empty() ? FontAtlas::FindFont(error) : fontPath;
        if (path.empty() || !font.Load(path, error)) {
            return false;
        }
        const std::string display =
            displayFontPath.empty() ? FontAtlas::FindDisplayFont() : displayFontPath;
        // No error is passed on: a display face that is missing or cannot be loaded just leaves
        // hasDisplay false, and the UI font sets those texts.
        hasDisplay = !display.empty() && displayFont.Load(display, nullptr);
        skyProgram = Link("sky", kSkyVertex, kSkyFragment, error);
        // Each link waits for the one before, so textProgram alone tells whether all four
        // succeeded, and `error` holds the message of the one that failed.
        shapeProgram = skyProgram ? Link("shape", kShapeVertex, kShapeFragment, error) : 0;
        uiShapeProgram = shapeProgram ? Link("shape", kShapeVertex, kShapeFragment, error) : 0;
        textProgram = uiShapeProgram ? Link("text", kTextVertex, kTextFragment, error) : 0;
        if (!textProgram) {
            return false;
        }
        skyTop.location = glGetUniformLocation(skyProgram, "uTop");
        skyBottom.location = glGetUniformLocation(skyProgram, "uBottom");
        shapeView.location = glGetUniformLocation(shapeProgram, "uView");
        uiShapeView.location = glGetUniformLocation(uiShapeProgram, "uView");
        textView.location = glGetUniformLocation(textProgram, "uView");
        // Points the sampler at texture unit 0, the unit Draw binds the atlases to. The program
        // must be in use for that, and the value stays with it, so it is set just once.
        glUseProgram(textProgram);
        glUniform1i(glGetUniformLocation(textProgram, "uAtlas"), 0);
        glUseProgram(0);

        glGenVertexArrays(1, &skyVao);
        glGenVertexArrays(1, &shapeVao);
        glGenVertexArrays(1, &textVao);
        glGenBuffers(1, &corners);
        glGenBuffers(1, &shapeBuffer);
        glGenBuffers(1, &textBuffer);

        // In triangle strip order: bottom-left, bottom-right, top-left, top-right. Centred on 0 so
        // that shapes turn about their middle; the text shader adds 0.5 to get 0 to 1.
        static constexpr float kCorners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        glBindBuffer(GL_ARRAY_BUFFER, corners);
        glBufferData(GL_ARRAY_BUFFER, sizeof(kCorners), kCorners, GL_STATIC_DRAW);

        // The vertex array remembers which buffer each attribute reads, as bound when its pointer
        // was set. DrawInstances can therefore refill the same buffer and bind only the array
        // before drawing.
        glBindVertexArray(shapeVao);
        glBindBuffer(GL_ARRAY_BUFFER, corners);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, shapeBuffer);
        InstanceAttribute(1, 4, sizeof(ShapeInstance), offsetof(ShapeInstance, cx));
        InstanceAttribute(2, 4, sizeof(ShapeInstance), offsetof(ShapeInstance, cosA));
        InstanceAttribute(3, 4, sizeof(ShapeInstance), offsetof(ShapeInstance, r));

        glBindVertexArray(textVao);
        glBindBuffer(GL_ARRAY_BUFFER, corners);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, textBuffer);
        InstanceAttribute(1, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, x0));
        InstanceAttribute(2, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, u0));
        InstanceAttribute(3, 4, sizeof(GlyphInstance), offsetof(GlyphInstance, r));
        glBindVertexArray(0);

        atlas = Upload(font);
        displayAtlas = hasDisplay ? Upload(displayFont) : 0;

        // The GL calls above return no status of their own, so one query at the end stands for
        // them.
        if (GLenum status = glGetError(); status != GL_NO_ERROR) {
            if (error) {
                *error = "GL error " + std::to_string(status) + " while creating the renderer";
            }
            return false;
        }
        return true;
    }

    void Use(GLuint program) {
        if (program != current) {
            glUseProgram(program);
            current = program;
        }
    }

    // Uploads `count` instances and draws them as one instanced quad strip.
    template <typename Instance>
    void DrawInstances(GLuint vao, GLuint buffer, const std::vector<Instance>& items, int& calls) {
        // An empty list costs no GL call and is not counted as a draw.
        if (items.empty()) {
            return;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Replaces the buffer's whole storage rather than writing into it, so the driver can hand
        // out fresh memory while an earlier draw of the frame still reads the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(items.size() * sizeof(Instance)),
                     items.data(), GL_STREAM_DRAW);
        glBindVertexArray(vao);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(items.size()));
        ++calls;
    }
};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error, const std::string& fontPath,
                    const std::string& displayFontPath) {
    // The old Gpu goes before the new one is built, so after a failed Init there is nothing to
    // draw with and Draw returns at once.
    gpu_.reset();
    auto gpu = std::make_unique<Gpu>();
    if (!gpu->Create(error, fontPath, displayFontPath)) {
        return false;
    }
    gpu_ = std::move(gpu);
    return true;
}

void Renderer::Draw(const DrawList& list) {
    lastDrawCalls_ = 0;
    if (!gpu_ || list.width < 1 || list.height < 1) {
        return;
    }
    Gpu& g = *gpu_;
    int calls = 0;
    const float w = static_cast<float>(list.width), h = static_cast<float>(list.height);
    glViewport(0, 0, list.width, list.height);
    // State that other code sharing the context may have changed is set again each frame. Blending
    // is off for the sky, which covers whatever the framebuffer held.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);

    g.current = 0;  // whoever drew in between may have changed it
    g.Use(g.skyProgram);
    g.skyTop.Set(list.skyTop.r, list.skyTop.g, list.skyTop.b, 1);
    g.skyBottom.Set(list.skyBottom.r, list.skyBottom.g, list.skyBottom.b, 1);
    glBindVertexArray(g.skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++calls;

    // Over the opaque sky the frame stays opaque: blending keeps the destination alpha at 1.
    glEnable(GL_BLEND);
    // Alpha has its own factors: a source alpha of 0.25 over 1 gives 0.25 + 0.75 = 1. With the
    // colour's factors it would give 0.0625 + 0.75 and let the page behind a canvas show through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // The world in one draw: instances are drawn in order, so sorting by layer (keeping the list
    // order within a layer) puts later layers in front.
    // Each key holds the layer above the index, so a plain sort (which, unlike a stable one,
    // allocates nothing) keeps the list order within a layer.
    g.order.clear();
    for (size_t i = 0; i < list.world.size(); ++i) {
        // Shifts the signed layer into unsigned order: -1 becomes 0x7FFFFFFF, 0 becomes 0x80000000
        // and 1 becomes 0x80000001. The sum is made in 64 bits so that it cannot overflow.
        const auto layer =
            static_cast<uint32_t>(static_cast<int64_t>(list.world[i].layer) + int64_t{0x80000000});
        g.order.push_back(uint64_t{layer} << 32 | static_cast<uint32_t>(i));
    }
    if (!std::is_sorted(g.order.begin(), g.order.end())) {  // often already in order
        std::sort(g.order.begin(), g.order.end());
    }
    g.shapes.clear();
    for (uint64_t key : g.order) {
        // The cast drops the layer and leaves the index in the list.
        const WorldShape& s = list.world[static_cast<uint32_t>(key)];
        g.shapes.push_back({s.cx, s.cy, s.w, s.h, std::cos(s.angle), std::sin(s.angle),
                            s.circle ? 1.0f : 0.0f, s.radius, s.color.r, s.color.g, s.color.b,
                            s.color.a});
    }
    // Zero or less would divide by zero or flip the view, so 1 is used instead, as MeasureFill
    // does.
    const float halfHeight = list.viewHalfHeight > 0 ? list.viewHalfHeight : 1.0f;
    // Follows the frame's proportions, so world units stay square: 9 at 1280 x 720 gives 16.
    const float halfWidth = halfHeight * w / h;
    g.Use(g.shapeProgram);
    // Maps the camera to the centre of clip space, as (p - camera) / half size. With cameraX = 4
    // and halfWidth = 16, a point at x = 20 lands on 1.25 - 0.25 = 1, the right edge.
    g.shapeView.Set(1 / halfWidth, 1 / halfHeight, -list.cameraX / halfWidth,
                    -list.cameraY / halfHeight);
    g.DrawInstances(g.shapeVao, g.shapeBuffer, g.shapes, calls);

    // The UI, one layer at a time: its rectangles (the same shapes, in pixels with the origin at
    // the bottom-left), then its texts.
    g.layers.clear();
    for (const UiRectShape& r : list.uiRects) {
        g.layers.push_back(r.layer);
    }
    for (const UiText& t : list.texts) {
        g.layers.push_back(t.layer);
    }
    // unique removes only neighbouring duplicates, so the sort must come first: 2, 0, 2, 1 becomes
    // 0, 1, 2.
    std::sort(g.layers.begin(), g.layers.end());
    g.layers.erase(std::unique(g.layers.begin(), g.layers.end()), g.layers.end());
    for (int layer : g.layers) {
        g.shapes.clear();
        for (const UiRectShape& r : list.uiRects) {
            if (r.layer != layer) {
                continue;
            }
            Color c = UiColor(r);
            // A UI rectangle is given by its bottom-left corner, while an instance is placed by
            // its centre.
            g.shapes.push_back({r.x + r.w * 0.5f, r.y + r.h * 0.5f, r.w, r.h, std::cos(r.angle),
                                std::sin(r.angle), r.circle ? 1.0f : 0.0f, r.radius, c.r, c.g, c.b,
                                c.a});
        }
        if (!g.shapes.empty()) {
            g.Use(g.uiShapeProgram);
            // Pixels to clip space: in a frame 1280 wide, x = 0 gives -1, 640 gives 0 and 1280
            // gives 1.
            g.uiShapeView.Set(2 / w, 2 / h, -1, -1);
            g.DrawInstances(g.shapeVao, g.shapeBuffer, g.shapes, calls);
        }

        // The UI font's texts, then the display face's (the UI font's when there is none).
        for (bool own : {false, true}) {
            if (own && !g.hasDisplay) {
                break;
            }
            g.glyphs.clear();
            for (const UiText& t : list.texts) {
                // Without a display face the bracket is false for every text, so the first pass
                // takes them all and the second is skipped.
                if (t.layer != layer || (t.display && g.hasDisplay) != own) {
                    continue;
                }
                // Layout appends to the vector, so the previous text's quads are cleared first.
                g.quads.clear();
                (own ? g.displayFont : g.font).Layout(t.text, t.x, t.y, t.size, g.quads);
                for (const GlyphQuad& q : g.quads) {
                    // v0 and v1 change places: the atlas runs downward and the screen upward, so
                    // the quad's bottom edge takes the larger v.
                    g.glyphs.push_back({q.x0, q.y0, q.x1, q.y1, q.u0, q.v1, q.u1, q.v0, t.color.r,
                                        t.color.g, t.color.b, t.color.a});
                }
            }
            // One draw for each font used in a layer, since each font has its own texture.
            if (!g.glyphs.empty()) {
                g.Use(g.textProgram);
                g.textView.Set(2 / w, 2 / h, -1, -1);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, own ? g.displayAtlas : g.atlas);
                g.DrawInstances(g.textVao, g.textBuffer, g.glyphs, calls);
            }
        }
    }
    glBindVertexArray(0);
    lastDrawCalls_ = calls;
    // Kept for ReadPixels. A Draw that returns early leaves the size of the last finished frame
    // here.
    lastWidth_ = list.width;
    lastHeight_ = list.height;
}

// Reads the framebuffer bound at the time of the call, at the size of the last frame drawn; false
// when there has been none. On a GL error `rgba` has already been resized, but w and h are left
// unchanged.
bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
    if (lastWidth_ < 1 || lastHeight_ < 1) {
        return false;
    }
    const size_t row = static_cast<size_t>(lastWidth_) * 4;
    rgba.resize(row * static_cast<size_t>(lastHeight_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, lastWidth_, lastHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    // GL reads bottom row first; images are stored top row first.
    for (int y = 0; y < lastHeight_ / 2; ++y) {
        // Swaps each row in the lower half with its mirror. With 5 rows, 0 trades with 4 and 1
        // with 3, and the middle row stays where it is.
        std::swap_ranges(rgba.begin() + static_cast<ptrdiff_t>(row) * y,
                         rgba.begin() + static_cast<ptrdiff_t>(row) * (y + 1),
                         rgba.begin() + static_cast<ptrdiff_t>(row) * (lastHeight_ - 1 - y));
    }
    w = lastWidth_;
    h = lastHeight_;
    return true;
}

}  // namespace pl::render
