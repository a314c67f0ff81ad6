import QtQuick
import QtQuick.Shapes

// An outline path in a square view box, scaled to the glyph's size; every
// glyph and icon of the browser is one, so all share one stroke style.
Shape {
    id: glyph
    property string path
    property real view_size: 16
    property color stroke_color
    property real stroke_width: 1.1

    implicitWidth: view_size
    implicitHeight: view_size

    ShapePath {
        strokeColor: glyph.path === "" ? "transparent" : glyph.stroke_color
        strokeWidth: glyph.stroke_width
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        scale: Qt.size(glyph.width / glyph.view_size, glyph.height / glyph.view_size)
        PathSvg { path: glyph.path }
    }
}
