#pragma once
// Style flags and answers of the suite's message box (CMessageBoxDialog, AppMessageBox). Kept
// apart from the dialog so that code which only asks a question needs no widget headers.

// Style flags, numbered as the Windows message box numbers them.
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr unsigned MB_YESNOCANCEL = 0x00000003;
inline constexpr unsigned MB_YESNO = 0x00000004;
inline constexpr unsigned MB_RETRYCANCEL = 0x00000005;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr unsigned MB_ICONHAND = 0x00000010;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x00000040;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x00000000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x00000200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x00000300;
inline constexpr unsigned MB_SYSTEMMODAL = 0x00001000;
inline constexpr unsigned MB_TASKMODAL = 0x00002000;
inline constexpr unsigned MB_HELP = 0x00004000;
inline constexpr unsigned MB_SETFOREGROUND = 0x00010000;
inline constexpr unsigned MB_TOPMOST = 0x00040000;
inline constexpr unsigned MB_RIGHT = 0x00080000;
inline constexpr unsigned MB_RTLREADING = 0x00100000;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr unsigned MB_DEFMASK = 0x00000F00;

// The suite's own button sets and flags.
inline constexpr unsigned MBF_CONTINUE_ABORT = 0x00000007;
inline constexpr unsigned MBF_SKIP_SKIPALL_CANCEL = 0x00000008;
inline constexpr unsigned MBF_IGNORE_IGNOREALL_CANCEL = 0x00000009;
inline constexpr unsigned MBF_DEFBUTTON5 = 0x00000400;
inline constexpr unsigned MBF_DEFBUTTON6 = 0x00000500;
inline constexpr unsigned MBF_REMEMBER_MESSAGE = 0x01000000;
inline constexpr unsigned MBF_REMEMBER_QUESTION = 0x02000000;
inline constexpr unsigned MBF_YES_ALL = 0x04000000;
inline constexpr unsigned MBF_NO_ALL = 0x08000000;
inline constexpr unsigned MBF_CHECKED = 0x10000000;
inline constexpr unsigned MBF_BUTTONS_RIGHT = 0x20000000;
inline constexpr unsigned MBF_SILENT = 0x40000000;

// Results: the command id of the pressed button.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int ID_YES_ALL = 14;
inline constexpr int ID_NO_ALL = 15;
inline constexpr int ID_SKIP = 16;
inline constexpr int ID_SKIP_ALL = 17;
inline constexpr int ID_IGNORE_ALL = 18;
/// Control id of the "don't ask again" check box.
inline constexpr int IDC_MBF_CHECKBOX = 19;
