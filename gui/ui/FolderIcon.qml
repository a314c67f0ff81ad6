import Vantrel

// The folder glyph of listing rows and places: a folder with its tab on the left.
OutlineGlyph {
    objectName: "folder_icon"
    width: 16
    height: 16
    path: "M 1.5 3.5 L 6 3.5 L 7.5 5 L 14.5 5 L 14.5 13 L 1.5 13 Z"
    stroke_color: Theme.text_color
    stroke_width: 1.1
}
