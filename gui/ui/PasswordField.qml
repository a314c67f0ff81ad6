import QtQuick
import QtQuick.Controls

// A masked text field. Its accessible interface is the program's own and
// never reports the typed text.
TextField {
    echoMode: TextInput.Password
    FieldBoundary {}
    Accessible.role: Accessible.EditableText
    Accessible.passwordEdit: true
}
