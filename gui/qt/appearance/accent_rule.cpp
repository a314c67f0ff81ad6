/*
 * Gives a palette colour the accent's tint by way of Oklab. Both colours are turned into linear
 * light and then Lab; the result combines the base's lightness with the accent's chroma and hue
 * and is converted back to sRGB. oklab_of and colour_of are inverses, as are to_linear and
 * to_gamma, so their constants must change in pairs.
 */
#include "gui/qt/appearance/accent_rule.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::gui {

namespace {

struct Lab {
    double l, a, b;
};

double to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double to_gamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

Lab oklab_of(const QColor& colour) {
    const double r = to_linear(colour.redF());
    const double g = to_linear(colour.greenF());
    const double b = to_linear(colour.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// 0..255, the nearest integer with an exact half rounded down.
int channel_of(double linear) {
    // Half steps go down: 127.5 gives 127, while 127.6 gives 128. The clamp is needed because the
    // accent's chroma at another lightness can fall outside sRGB; a negative input takes
    // to_gamma's straight part, so pow never sees it.
    const double scaled = to_gamma(linear) * 255.0;
    return std::clamp(static_cast<int>(std::ceil(scaled - 0.5)), 0, 255);
}

QColor colour_of(const Lab& lab) {
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    return QColor(channel_of(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                  channel_of(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                  channel_of(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
}

}  // namespace

QColor apply_accent(const QColor& base, const QColor& accent) {
    if (accent.alpha() == 0) return base;
    const Lab from_base = oklab_of(base);
    const Lab from_accent = oklab_of(accent);
    const double lightness = std::clamp(from_base.l, 0.0, 1.0);
    const double chroma = std::max(0.0, std::hypot(from_accent.a, from_accent.b));
    double hue = 0.0;
    // For a grey accent the angle would be rounding noise, so hue stays 0 and the result is
    // practically grey.
    if (chroma >= 0.00001) {
        hue = std::fmod(std::atan2(from_accent.b, from_accent.a) * 180.0 / std::numbers::pi, 360.0);
        // atan2 answers from -180 to 180 degrees; -90 becomes 270.
        if (hue < 0) hue += 360.0;
    }
    const double radians = hue * std::numbers::pi / 180.0;
    return colour_of({lightness, chroma * std::cos(radians), chroma * std::sin(radians)});
}

}  // namespace vantrel::gui
