/*
 * Describes a fixed form as compile-time data: which controls exist, where they sit, what they say
 * and how much text may be read from them. Rows are found by scanning the table for an ID, and the
 * read capacity is looked up through that same scan. Two links rest on position alone: row order
 * sets creation and tab order, and the nth label belongs to the nth entry of the labelled-field
 * list. Adding, removing or moving a label therefore means changing both arrays together.
 */
#pragma once
// The main dialog's 44 controls, in creation and tab order: one row each, read by the one piece
// of code that builds the form.

#include <array>
#include <string_view>

namespace plomik {

// Control IDs, as the settings and the library's users know them.
enum ControlId : int {
    // Shared by all fifteen labels, so it identifies no single control and lookups by ID refuse
    // it.
    IDC_STATIC = -1,
    IDOK = 1,
    // From here the values run without gaps to 1028, but they don't follow the form: 1013 is the
    // second control created and 1002 the last one before the labels. Order comes from the table,
    // so a new control can take the next free number wherever it is placed.
    IDC_INTERFACE = 1001,
    IDC_AUTO_SAVE = 1002,
    IDC_METHOD = 1003,
    IDC_URL = 1004,
    IDC_LOGIN = 1005,
    IDC_PASSWORD = 1006,
    IDC_PLAIN_TEXT = 1007,
    IDC_CERTIFICATE_THUMBPRINT = 1008,
    IDC_BINARY_FILE = 1009,
    IDC_REQUEST_FILE = 1010,
    IDC_RESPONSE_FILE = 1011,
    IDC_TICKET_FILE = 1012,
    IDC_SAVE_SETTINGS = 1013,
    IDC_BROWSE_REQUEST_FILE = 1014,
    IDC_BROWSE_RESPONSE_FILE = 1015,
    IDC_BROWSE_TICKET_FILE = 1016,
    IDC_BROWSE_BINARY_FILE = 1017,
    IDC_CERTIFICATE_FILE = 1018,
    IDC_BROWSE_CERTIFICATE_FILE = 1019,
    IDC_HTTP_BASIC = 1020,
    IDC_PROXY = 1021,
    IDC_MAX_MESSAGE_SIZE = 1022,
    IDC_HTTP_DIGEST = 1023,
    IDC_UNTRUSTED_SSL = 1024,
    IDC_TIMEOUT = 1025,
    IDC_SECURITY_PROTOCOL = 1026,
    IDC_USE_MTOM = 1027,
    IDC_USE_MTOM_FILES = 1028,
};

// The kind goes together with the capacity: lists and edit fields have a nonzero one, while
// buttons, check boxes and labels have 0.
enum class ControlKind {
    DefaultButton, // the push button that Enter presses
    Button,
    SortedList, // drop-down list, items sorted without regard to case
    List,       // drop-down list in insertion order
    Edit,
    PasswordEdit,
    CheckBox,
    Label,
};

// The text members are views of string literals, so a row owns nothing and can be copied freely.
struct ControlRow {
    int id;
    // The enumerator's spelling, typed by hand beside the ID, so renaming one means changing both.
    // Labels all carry the same name.
    std::string_view name;
    ControlKind kind;
    // Empty for lists and edit fields, whose visible description is a separate label row.
    std::string_view caption;
    // The interface list at y 6 with height 56 would reach 62, across the method list at y 24, so
    // this height can't be used as the closed size.
    int x, y, width, height; // dialog units; a list's height is its opened height
    // With 255, at most 254 bytes of text fit before the terminating zero.
    int capacity;            // bytes read from the field, the terminating zero counted; 0: none
};

// The right-hand controls end at 354 (278 + 76, 110 + 244, 338 + 16), which leaves 7 units, the
// same as the labels' left margin.
inline constexpr int kDialogWidthUnits = 361;
// The lowest control, the auto-save check box, ends at 261 + 10 = 271. A row placed lower needs a
// taller dialog.
inline constexpr int kDialogHeightUnits = 277;

// The size must be changed with the rows. One row too many doesn't compile, but one too few does:
// the spare element is zero-filled, giving ID 0, no text and the kind DefaultButton.
inline constexpr std::array<ControlRow, 44> kControls{{
    {IDOK, "IDOK", ControlKind::DefaultButton, "Spustit službu", 278, 5, 76, 15, 0},
    {IDC_SAVE_SETTINGS, "IDC_SAVE_SETTINGS", ControlKind::Button, "Uložit nastavení", 278, 22, 76,
     15, 0},
    {IDC_INTERFACE, "IDC_INTERFACE", ControlKind::SortedList, "", 110, 6, 114, 56, 20},
    {IDC_METHOD, "IDC_METHOD", ControlKind::SortedList, "", 110, 24, 114, 56, 50},
    {IDC_URL, "IDC_URL", ControlKind::Edit, "", 110, 42, 244, 12, 255},
    {IDC_REQUEST_FILE, "IDC_REQUEST_FILE", ControlKind::Edit, "", 110, 60, 225, 12, 255},
    {IDC_BROWSE_REQUEST_FILE, "IDC_BROWSE_REQUEST_FILE", ControlKind::Button, "...", 338, 60, 16,
     12, 0},
    {IDC_RESPONSE_FILE, "IDC_RESPONSE_FILE", ControlKind::Edit, "", 110, 78, 225, 12, 255},
    {IDC_BROWSE_RESPONSE_FILE, "IDC_BROWSE_RESPONSE_FILE", ControlKind::Button, "...", 338, 78, 16,
     12, 0},
    {IDC_TICKET_FILE, "IDC_TICKET_FILE", ControlKind::Edit, "", 110, 96, 225, 12, 255},
    {IDC_BROWSE_TICKET_FILE, "IDC_BROWSE_TICKET_FILE", ControlKind::Button, "...", 338, 96, 16, 12,
     0},
    {IDC_BINARY_FILE, "IDC_BINARY_FILE", ControlKind::Edit, "", 110, 114, 225, 12, 255},
    {IDC_BROWSE_BINARY_FILE, "IDC_BROWSE_BINARY_FILE", ControlKind::Button, "...", 338, 114, 16, 12,
     0},
    {IDC_CERTIFICATE_FILE, "IDC_CERTIFICATE_FILE", ControlKind::Edit, "", 110, 132, 225, 12, 255},
    {IDC_BROWSE_CERTIFICATE_FILE, "IDC_BROWSE_CERTIFICATE_FILE", ControlKind::Button, "...", 338,
     132, 16, 12, 0},
    {IDC_CERTIFICATE_THUMBPRINT, "IDC_CERTIFICATE_THUMBPRINT", ControlKind::Edit, "", 110, 151, 244,
     12, 255},
    {IDC_PROXY, "IDC_PROXY", ControlKind::Edit, "", 110, 168, 244, 12, 255},
    {IDC_SECURITY_PROTOCOL, "IDC_SECURITY_PROTOCOL", ControlKind::List, "", 110, 185, 114, 67, 10},
    {IDC_TIMEOUT, "IDC_TIMEOUT", ControlKind::Edit, "", 110, 204, 114, 12, 255},
    {IDC_MAX_MESSAGE_SIZE, "IDC_MAX_MESSAGE_SIZE", ControlKind::Edit, "", 110, 222, 114, 12, 255},
    {IDC_LOGIN, "IDC_LOGIN", ControlKind::Edit, "", 110, 240, 114, 12, 50},
    {IDC_PASSWORD, "IDC_PASSWORD", ControlKind::PasswordEdit, "", 110, 257, 114, 12, 50},
    {IDC_PLAIN_TEXT, "IDC_PLAIN_TEXT", ControlKind::CheckBox, "Heslo v otevřeném tvaru", 240, 184,
     114, 10, 0},
    {IDC_HTTP_BASIC, "IDC_HTTP_BASIC", ControlKind::CheckBox, "HTTP základní ověření", 240, 197,
     114, 8, 0},
    {IDC_HTTP_DIGEST, "IDC_HTTP_DIGEST", ControlKind::CheckBox, "HTTP digest ověření", 240, 209,
     114, 10, 0},
    {IDC_UNTRUSTED_SSL, "IDC_UNTRUSTED_SSL", ControlKind::CheckBox, "Neověřovat SSL certifikát",
     240, 222, 114, 10, 0},
    {IDC_USE_MTOM, "IDC_USE_MTOM", ControlKind::CheckBox, "Použít MTOM", 240, 235, 114, 10, 0},
    {IDC_USE_MTOM_FILES, "IDC_USE_MTOM_FILES", ControlKind::CheckBox,
     "Ukládat MTOM data do souborů", 240, 248, 114, 10, 0},
    {IDC_AUTO_SAVE, "IDC_AUTO_SAVE", ControlKind::CheckBox, "Automaticky ukládat nastavení", 240,
     261, 114, 10, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Typ webového rozhraní :", 7, 8, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Název webové metody :", 7, 25, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "URL webové služby :", 7, 43, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Soubor se vstupními daty :", 7, 61, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Soubor s výstupními daty :", 7, 79, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Souboru se vstupenkou :", 7, 97, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Soubor s binárními daty :", 7, 115, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Soubor s certifikátem :", 7, 133, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Otisk certifikátu ( miniatura ) :", 7, 151, 99,
     11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Adresa proxy serveru :", 7, 168, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Maximální velikost zprávy :", 7, 223, 99, 11,
     0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Uživatelské heslo :", 7, 258, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Přihlašovací jméno :", 7, 241, 99, 11, 0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Časový limit pro dokončení :", 7, 206, 99, 11,
     0},
    {IDC_STATIC, "IDC_STATIC", ControlKind::Label, "Zabezpečení komunikace :", 7, 187, 99, 11, 0},
}};

// The field that each label names, in the order of the labels in kControls: assistive technology
// reads a field by its label's text.
inline constexpr std::array<int, 15> kLabelledFields{
    IDC_INTERFACE,    IDC_METHOD,           IDC_URL,
    IDC_REQUEST_FILE, IDC_RESPONSE_FILE,    IDC_TICKET_FILE,
    IDC_BINARY_FILE,  IDC_CERTIFICATE_FILE, IDC_CERTIFICATE_THUMBPRINT,
    IDC_PROXY,        IDC_MAX_MESSAGE_SIZE, IDC_PASSWORD,
    IDC_LOGIN,        IDC_TIMEOUT,          IDC_SECURITY_PROTOCOL,
};

// The row of a control by its ID (labels excluded); null when there is none.
constexpr const ControlRow* FindControl(int id) {
    // A linear scan that returns the first match, so IDs other than the label one must stay
    // unique. Without the label test, -1 would return the first label's row. The result points
    // into the constant table, so it stays valid and is not to be freed.
    for (const ControlRow& row : kControls)
        if (row.id == id && id != IDC_STATIC)
            return &row;
    return nullptr;
}

// The read capacity of a field.
constexpr int CapacityOf(int id) {
    // Labels give null here as well, since the search excludes them.
    const ControlRow* row = FindControl(id);
    // 0 has two meanings: a control with no text to read, such as IDOK, or an ID that isn't in the
    // table. For example, IDC_LOGIN gives 50 and 9999 gives 0. A caller that must tell them apart
    // has to use FindControl.
    return row != nullptr ? row->capacity : 0;
}

} // namespace plomik
