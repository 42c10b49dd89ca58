// TORMELIX: a framework application whose whole work is one profile entry.  It registers
// its document template, records in ZEP.INI that the quick-start screen is not to be shown
// again, and ends: it never makes a main window, so the framework's run loop posts the
// quit message at once.  Start reading at CTormelixApp::InitInstance (tormelix.cpp).
#pragma once

#include <win16/framework.h>

class CTormelixApp : public CWinApp {
public:
    CTormelixApp();
    BOOL InitInstance() override;

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

// The profile entry the program exists to write.
inline constexpr const char* kQuickstartSection = "VELDRA2";
inline constexpr const char* kQuickstartKey = "Quickstart";
inline constexpr const char* kQuickstartValue = "No Show";
inline constexpr const char* kQuickstartFile = "ZEP.INI";  // bare name: the Windows directory
