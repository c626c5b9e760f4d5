/*
 * Stateless functions that turn renderer settings and the GL_RENDERER text into a choice plus its
 * logged reason; the caller supplies every input.
 */
#include "scene_renderer.h"

namespace scene_renderer {

bool isSoftwareRasteriser(const QString& glRenderer)
{
    return glRenderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive)
        || glRenderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
}

bool isKnownName(const QString& forced)
{
    const QString name = forced.trimmed().toLower();
    return name == QLatin1String("opengl") || name == QLatin1String("software");
}

std::optional<Decision> fromQtVariables(const QString& qmlsceneDevice, const QString& quickBackend)
{
    // A non-empty device hides the backend entirely: "other" with "software" gives OpenGl.
    const QString name = !qmlsceneDevice.isEmpty() ? qmlsceneDevice : quickBackend;
    if (name.isEmpty())
        return std::nullopt;
    const bool software = name == QLatin1String("software") || name == QLatin1String("softwarecontext");
    return Decision { software ? Choice::Software : Choice::OpenGl, "Qt's variable" };
}

Decision decide(const QString& forced, bool contextMade, const QString& glRenderer)
{
    // Normalised as in isKnownName, so " Software " forces too; an unknown name matches neither
    // test and falls through to detection.
    const QString name = forced.trimmed().toLower();
    if (name == QLatin1String("software"))
        return { Choice::Software, "forced" };
    // Forcing OpenGL where no context can be made would only abort the
    // process in Qt Quick: the software renderer still draws.
    if (!contextMade)
        return { Choice::Software, "no OpenGL" };
    if (name == QLatin1String("opengl"))
        return { Choice::OpenGl, "forced" };
    // Reached only with a context and nothing forced; an empty glRenderer matches neither
    // rasteriser, so an unknown driver gets OpenGl.
    if (isSoftwareRasteriser(glRenderer))
        return { Choice::Software, "software OpenGL" };
    return { Choice::OpenGl, "OpenGL" };
}

} // namespace scene_renderer
