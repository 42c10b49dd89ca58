// The resource ids of TORMELIX.  The framework's standard ids (ID_FILE_NEW, ...) come
// from <win16/framework.h>.
#pragma once

#define IDR_MAINFRAME 2
#define IDD_ABOUTBOX 100

// The control styles the About box's template uses, with the API's values.  FIXME: they
// belong with the controls in <win16/user.h>, which does not define them yet.
#ifndef SS_LEFT
#define SS_LEFT 0x00000000L
#endif
#ifndef SS_ICON
#define SS_ICON 0x00000003L
#endif
#ifndef SS_NOPREFIX
#define SS_NOPREFIX 0x00000080L
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x00000001L
#endif
