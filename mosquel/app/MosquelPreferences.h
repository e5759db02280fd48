#pragma once
// The Preferences command of the FTP compare program (Options > Preferences..., F6): the
// program's Preferences dialog (mosquel/ftp/ui/COptionsChange.h) on the compare view, then the
// view's settings stored and its list drawn again with the fonts, colours and columns chosen.
class CMosquelView;

/// Runs the dialog modally on view; whatever the user pressed, the view's settings are saved
/// and the list follows them (its columns made anew when the dialog changed them).
void OnMosquelPreferences(CMosquelView& view);
