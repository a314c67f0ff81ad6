import QtQuick
import Vantrel

// The heading of a disk-space display: the override, or whether the space
// suffices; green or red, neutral once the job has ended.
Text {
    id: header
    property space_plan_view space
    property bool job_ended: false

    text: space.override_text !== "" ? space.override_text
          : space.sufficient ? Texts.text(Texts.language, "sufficient_disk_space")
          : space.files_needed_text !== "" ? Texts.text(Texts.language, "too_many_files",
                                                        [space.file_room_text, space.files_needed_text])
          : space.reserve_room_text !== "" ? Texts.text(Texts.language, "reserve_stands_in_the_way", [space.reserved_text])
          : Texts.text(Texts.language, "insufficient_space", [space.shortfall_text])
    color: job_ended ? Theme.text_color
           : (space.override_text === "" && space.sufficient) ? Theme.success_color : Theme.danger_color
    font.pixelSize: Theme.body_text_size + 3
    font.weight: Font.DemiBold
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
