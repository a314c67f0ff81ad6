import Vantrel

// The mark of an archive the program opens: a box with a lid and a handle slot.
OutlineGlyph {
    objectName: "archive_mark"
    width: 16
    height: 16
    path: "M 1.5 3 L 14.5 3 L 14.5 6.5 L 1.5 6.5 Z M 2.5 6.5 L 2.5 13.5 L 13.5 13.5 L 13.5 6.5 M 6.5 9.5 L 9.5 9.5"
    stroke_color: Theme.accent
    stroke_width: 1.3
}
