#pragma once

#include <QString>

#include <optional>

// Which of Qt Quick's renderers draws the windows. OpenGL draws every frame
// whole; where the only OpenGL is a software rasteriser, that is the CPU
// filling every pixel of the window for each picture that changes, while
// the software renderer repaints only the regions that changed and draws
// the same. OSTREL_RENDERER ("opengl" or "software") forces either.
namespace scene_renderer {

enum class Choice { OpenGl, Software };

struct Decision {
    Choice choice = Choice::OpenGl;
    // Why, for the log: "forced", "no OpenGL", "software OpenGL", "OpenGL" or
    // "Qt's variable".
    const char* reason = "OpenGL";
};

// forced: the environment's value (empty when unset); a value that names
// neither renderer counts as unset. contextMade: an OpenGL context could be
// made; glRenderer: its GL_RENDERER text, empty when unknown.
Decision decide(const QString& forced, bool contextMade, const QString& glRenderer);

// What Qt's own variables choose, past the client (QMLSCENE_DEVICE before
// QT_QUICK_BACKEND, as Qt reads them); nothing when neither is set. Qt
// draws with its software renderer under either of that adaptation's names,
// and with OpenGL under any other (an adaptation it cannot load included).
std::optional<Decision> fromQtVariables(const QString& qmlsceneDevice, const QString& quickBackend);

// Mesa's software rasterisers, as their GL_RENDERER texts name them
// ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe").
bool isSoftwareRasteriser(const QString& glRenderer);

// Whether forced names a renderer.
bool isKnownName(const QString& forced);

} // namespace scene_renderer
