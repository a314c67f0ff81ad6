import QtQuick
import QtQuick.Controls

// A masked text field. Its accessible interface is the program's own and
// never reports the typed text. Its description is `accessible_description`
// (an error, say) where one is given, else the placeholder, as Qt gives it.
TextField {
    property string accessible_description
    echoMode: TextInput.Password
    FieldBoundary {}
    Accessible.role: Accessible.EditableText
    Accessible.passwordEdit: true
    // Read by the own interface; set here too, so a change is announced.
    Accessible.description: accessible_description !== "" ? accessible_description : placeholderText
}
