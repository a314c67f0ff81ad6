// The platform accent applied to a palette colour: the colour keeps its own
// Oklab lightness and takes the accent's chroma and hue. An accent of alpha 0
// (no accent reported) leaves the colour as it is.
#pragma once

#include <QColor>

namespace vantrel::gui {

QColor apply_accent(const QColor& base, const QColor& accent);

}  // namespace vantrel::gui
