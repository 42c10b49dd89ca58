// The framework's own state: the class list, the application object, the user-control
// flag, and the map from window handles to the CWnd objects that own them.
//
// One state object per process, made on first use so that the class records linked in by
// other files' static initialisers find it whatever order those files are initialised in.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "win16/framework.h"

namespace win16::framework {

struct FrameworkState {
    CRuntimeClass* m_first_class = nullptr;
    CWinApp* m_app = nullptr;
    // TRUE when a user started the program (as opposed to another program driving it);
    // CWinApp::Run ends a program that has no main window while it is set.
    BOOL m_user_control = TRUE;
    // The window whose CreateWindow call is running: the framework's window procedure
    // attaches it to its handle on the first message it gets.
    CWnd* m_wnd_in_creation = nullptr;
    std::unordered_map<uint16_t, CWnd*> m_windows;
    // The window classes the framework registered, unregistered again by AfxWinTerm.
    std::vector<std::string> m_registered_classes;
};

FrameworkState& state();

// File New's question when there are several templates: the one the user picked, or null
// when the user cancelled (stdres.cpp, with the dialog's template).
CDocTemplate* choose_new_type(const std::vector<CDocTemplate*>& templates);

}  // namespace win16::framework
