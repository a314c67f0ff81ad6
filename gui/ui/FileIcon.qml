import Vantrel

// The glyph of a plain file: a page with its corner folded.
OutlineGlyph {
    objectName: "file_icon"
    width: 16
    height: 16
    path: "M 3.5 1.5 L 9.5 1.5 L 12.5 4.5 L 12.5 14.5 L 3.5 14.5 Z M 9.5 1.5 L 9.5 4.5 L 12.5 4.5"
    stroke_color: Theme.muted_text_color
    stroke_width: 1.1
}
