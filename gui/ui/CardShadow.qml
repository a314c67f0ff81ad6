import QtQuick
import Vantrel

// A card's drop shadow: the item's rectangle (the card's, moved down by the
// caller) blurred as a Gaussian of `blur` px, as a box shadow draws it. The
// software scene graph runs no shader effect, so the blur is drawn as rings,
// one per `step` px of the edge's fade, each as opaque as the Gaussian is at
// its middle. Rings, not stacked fills: each pixel is blended once, so a faint
// shadow on the dark backdrop is not rounded away layer by layer. The card is
// opaque, so the shadow ends in a fill `reach` px inside its edge.
Item {
    id: shadow
    property real radius: Theme.corner_radius
    property real blur: 24
    property color color: Theme.shadow_color
    // How far inside its edge the shadow shows beside the card: its offset.
    property real reach: 8
    readonly property real step: 2

    // A box shadow's blur is a Gaussian of half its radius; it fades out by
    // twice that.
    readonly property real sigma: blur / 2
    readonly property int rings: Math.ceil((2 * sigma + reach) / step)

    function erf(x) {
        // Abramowitz and Stegun 7.1.26: within 1.5e-7, well under a grey level.
        const t = 1 / (1 + 0.3275911 * Math.abs(x))
        const y = 1 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
                  * Math.exp(-x * x)
        return x < 0 ? -y : y
    }
    // The shadow's strength d px outside its edge (inside for d < 0).
    function strength(d) { return color.a * 0.5 * (1 - erf(d / (sigma * Math.SQRT2))) }
    function tint(d) { return Qt.rgba(color.r, color.g, color.b, strength(d)) }

    // Ring i spans from `out` px outside the edge to `step` px further in.
    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real out: 2 * shadow.sigma - index * shadow.step
            x: -out
            y: -out
            width: shadow.width + 2 * out
            height: shadow.height + 2 * out
            radius: Math.max(0, shadow.radius + out)
            color: "transparent"
            border.width: shadow.step
            border.color: shadow.tint(out - shadow.step / 2)
        }
    }
    // What lies inside the last ring.
    Rectangle {
        readonly property real out: 2 * shadow.sigma - shadow.rings * shadow.step
        x: -out
        y: -out
        width: shadow.width + 2 * out
        height: shadow.height + 2 * out
        radius: Math.max(0, shadow.radius + out)
        color: shadow.tint(out - shadow.step / 2)
    }
}
