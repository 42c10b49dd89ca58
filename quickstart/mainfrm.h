// The frame window class of TORMELIX's document template; never instantiated by the
// program, which makes no main window.
#pragma once

#include <win16/framework.h>

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
protected:
    CMainFrame() = default;

    DECLARE_MESSAGE_MAP()
};
