import QtQuick
import QtQuick.Controls
import Vantrel

// The main window: the in-window menu bar and one content view chosen by the
// state's archive_state, with the notice and the two dialogs over it. Every
// part reads `state` and raises its callbacks; the window holds no logic.
ThemedWindow {
    id: main_window
    objectName: "main_window"
    required property MainWindowState state

    // The archive view's Info column; kept here so it survives another archive.
    property bool info_shown: false
    readonly property string supported_formats_text:
        Texts.text(Texts.language, state.rar_supported ? "main_formats_with_rar" : "main_formats_without_rar")
    readonly property string gigabyte_unit_text: Texts.text(Texts.language, "gigabytes")
    readonly property real content_width: width
    readonly property real content_height: content.height
    // A dialog over the content is modal for the keyboard too: the menus and
    // the window's shortcuts wait until it is answered.
    readonly property bool dialog_shown: state.password_dialog_visible || state.replace_dialog_visible

    // An archive its extraction removed is no longer named as the one open.
    title: state.archive_state === 2 && !state.archive_gone ? state.archive_path_text + " - Vantrel" : "Vantrel"
    width: 980
    height: 660
    // An open archive's listing, with the Info column beside it, may need more.
    minimumWidth: Math.max(640, archive_view_loader.item ? archive_view_loader.item.minimum_width : 0)
    onMinimumWidthChanged: if (width < minimumWidth) width = minimumWidth
    minimumHeight: 480
    visible: false

    onClosing: (close) => { close.accepted = main_window.state.close_requested() }

    // Window-level actions, so the shortcuts work while the menus are closed
    // and follow the enabled rules.
    Action {
        id: open_action
        objectName: "open_action"
        text: Texts.text(Texts.language, "main_open")
        shortcut: "Ctrl+O"
        enabled: main_window.state.no_job_pending && !main_window.dialog_shown
        onTriggered: main_window.state.open_archive_requested()
    }
    Action {
        id: settings_action
        objectName: "settings_action"
        text: Texts.text(Texts.language, "main_settings")
        shortcut: "Ctrl+,"
        enabled: !main_window.dialog_shown
        onTriggered: main_window.state.settings_requested()
    }
    Action {
        id: quit_action
        objectName: "quit_action"
        text: Texts.text(Texts.language, "main_quit")
        shortcut: "Ctrl+Q"
        enabled: !main_window.dialog_shown
        onTriggered: main_window.state.quit_requested()
    }
    Action {
        id: updates_action
        objectName: "updates_action"
        text: Texts.text(Texts.language, "main_check_for_updates")
        onTriggered: main_window.state.check_for_updates_requested()
    }
    Action {
        id: about_action
        objectName: "about_action"
        text: Texts.text(Texts.language, "main_about")
        onTriggered: main_window.state.about_requested()
    }

    // Alt+F and Alt+H in every language: the English title's first letter is
    // its access key; a Thai title has none of its own, so the Latin letter
    // follows it in brackets, as on other desktops.
    function menu_title(key, letter) {
        const title = Texts.text(Texts.language, key)
        return Texts.language === 1 ? title + " (&" + letter + ")" : "&" + title
    }
    // The menu bar keeps a closed menu's title lit and the keys; once no menu is
    // open (after the next one had its chance to open), both go back.
    function after_menu_closed() {
        if (file_menu.visible || help_menu.visible) return
        for (let i = 0; i < menu_bar.count; ++i) menu_bar.itemAt(i).highlighted = false
        content.forceActiveFocus()
    }
    // A menu the keys opened (Alt+letter, F10, Left and Right) starts on its
    // first usable entry, as on other desktops, so the focus is on an entry at
    // once; one the pointer opened starts on none. The bar itself does so only
    // after a Down.
    function focus_first_entry(menu, title) {
        if (!title || title.hovered || menu.currentIndex >= 0) return
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.enabled && typeof entry.triggered === "function") {
                menu.currentIndex = i
                return
            }
        }
    }
    // F10 opens the first menu, as on other desktops. The bar lets Left and
    // Right open the next menu only once a title other than its current one
    // was triggered: the last title, then the first, opens the first so.
    Shortcut {
        objectName: "menu_shortcut_f10"
        sequence: "F10"
        enabled: !main_window.dialog_shown
        onActivated: {
            menu_bar.itemAt(menu_bar.count - 1).triggered()
            menu_bar.itemAt(0).triggered()
        }
    }

    menuBar: MenuBar {
        id: menu_bar
        objectName: "menu_bar"
        enabled: !main_window.dialog_shown
        Accessible.name: Texts.text(Texts.language, "main_menu_bar")
        // Fusion draws a disabled title as an enabled one.
        palette.text: enabled ? Theme.palette_foreground : Theme.muted_text_color
        implicitHeight: Math.max(40, contentHeight + topPadding + bottomPadding)
        Menu {
            id: file_menu
            objectName: "file_menu"
            title: main_window.menu_title("main_file_menu", "F")
            onOpened: main_window.focus_first_entry(file_menu, menu_bar.itemAt(0))
            onClosed: Qt.callLater(main_window.after_menu_closed)
            MenuEntry { objectName: "open_item"; action: open_action }
            MenuEntry { objectName: "settings_item"; action: settings_action }
            MenuSeparator {}
            MenuEntry { objectName: "quit_item"; action: quit_action }
        }
        Menu {
            id: help_menu
            objectName: "help_menu"
            title: main_window.menu_title("main_help_menu", "H")
            onOpened: main_window.focus_first_entry(help_menu, menu_bar.itemAt(1))
            onClosed: Qt.callLater(main_window.after_menu_closed)
            MenuEntry { id: updates_item; objectName: "updates_item"; action: updates_action }
            MenuSeparator { id: updates_separator }
            MenuEntry { objectName: "about_item"; action: about_action }
            // A build without a web address has nothing to check against.
            Component.onCompleted: {
                if (main_window.state.updates_shown) return
                removeItem(updates_separator)
                removeItem(updates_item)
            }
        }
    }

    // A view of the content area: fills it, exists only while its condition
    // holds, and gives the focus to its first part when it is made. A view
    // the first frame may not show is read from its file when first made
    // (setSource), so the window's making does not wait for it.
    component ContentLoader: Loader {
        anchors.fill: parent
        visible: active
        onLoaded: item.forceActiveFocus()
    }

    FocusScope {
        id: content
        objectName: "main_content"
        anchors.fill: parent
        focus: true

        ContentLoader {
            objectName: "browser_pane_loader"
            active: main_window.state.archive_state === 0
            Component.onCompleted: setSource("BrowserPane.qml", { root: main_window })
        }
        ContentLoader {
            objectName: "opening_panel_loader"
            active: main_window.state.archive_state === 1
            sourceComponent: OpeningPanel { root: main_window }
        }
        ContentLoader {
            objectName: "failure_panel_loader"
            active: main_window.state.archive_state === 3
            Component.onCompleted: setSource("FailurePanel.qml", { root: main_window })
        }
        ContentLoader {
            id: archive_view_loader
            objectName: "archive_view_loader"
            active: main_window.state.archive_state === 2
            Component.onCompleted: setSource("ArchiveView.qml", { root: main_window })
        }
        Loader {
            objectName: "notice_loader"
            anchors.fill: parent
            active: main_window.state.notice_text !== ""
            visible: active
            sourceComponent: NoticeBox { root: main_window }
        }
        Loader {
            objectName: "password_dialog_loader"
            anchors.fill: parent
            active: main_window.state.password_dialog_visible
            visible: active
            sourceComponent: PasswordDialog {
                archive_name: main_window.state.password_prompt_text
                was_wrong: main_window.state.password_retry_shown
                onSubmitted: (password) => main_window.state.password_submitted(password)
                onCancelled: main_window.state.password_cancelled()
                Component.onCompleted: take_focus()
            }
        }
        Loader {
            objectName: "replace_dialog_loader"
            anchors.fill: parent
            active: main_window.state.replace_dialog_visible
            visible: active
            sourceComponent: ReplaceDialog {
                question_text: main_window.state.replace_question_text
                explanation_text: main_window.state.replace_explanation_text
                next_files_text: main_window.state.replace_count_text
                onAnswered: (choice, apply) => main_window.state.replace_answered(choice, apply)
                onClosed: main_window.state.replace_dialog_closed()
                Component.onCompleted: take_focus()
            }
        }
    }
}
