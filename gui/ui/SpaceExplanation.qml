import QtQuick
import Vantrel

// Up to six lines that explain a disk-space plan, each only while its flag
// (or, for the first, its size) holds; absent lines leave no gap.
Column {
    id: explanation
    property space_plan_view space
    spacing: 2

    component Line: Loader {
        id: line
        property string text
        width: explanation.width
        visible: active
        sourceComponent: Component {
            Text {
                width: line.width
                text: line.text
                color: Theme.text_color
                font.pixelSize: Theme.body_text_size
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Line {
        objectName: "explanation_removing"
        active: explanation.space.removing_needs_text !== ""
        text: Texts.text(Texts.language, "removing_needs_only", [explanation.space.removing_needs_text])
    }
    Line {
        objectName: "explanation_lower_reserve"
        active: explanation.space.reserve_room_text !== "" && explanation.space.override_text === ""
        text: Texts.text(Texts.language, "lower_reserve_to", [explanation.space.reserve_room_text])
    }
    Line {
        objectName: "explanation_keep_fits"
        active: explanation.space.keep_fits
        text: Texts.text(Texts.language, "keep_also_fits")
    }
    Line {
        objectName: "explanation_solid_block"
        active: explanation.space.solid_block
        text: Texts.text(Texts.language, "solid_block_dominates")
    }
    Line {
        objectName: "explanation_other_drive"
        active: explanation.space.other_drive
        text: Texts.text(Texts.language, "destination_other_drive")
    }
    Line {
        objectName: "explanation_no_release"
        active: explanation.space.no_release
        text: Texts.text(Texts.language, "drive_no_release")
    }
}
