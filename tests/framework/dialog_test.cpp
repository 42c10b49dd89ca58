// CDialog on the platform's modal dialogs: DoModal's result, data exchange both ways
// through DoDataExchange, and a failed exchange that keeps the dialog open.  Each case runs
// in a child process with its own application object; the headless host closes a dialog
// that waits for a user who is not there (IDCANCEL).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <win16/framework.h>

#include "framework/framework_fixture.h"
#include "kernel/loader.h"
#include "support/check.h"

namespace {

using win16::test::in_child;

constexpr WORD kNameEdit = 10;
constexpr WORD kMissing = 11;

const win16::DialogItemTemplate kItems[] = {
    {"EDIT", "", kNameEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 4, 4, 80, 12},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 20, 40, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 48, 20, 40, 14},
};
const win16::DialogTemplate kDialog = {
    DS_MODALFRAME | WS_POPUP | WS_CAPTION, 10, 10, 100, 40, "Name", nullptr, 0, kItems};
const win16::ModuleResource kResources[] = {{RT_DIALOG, MAKEINTRESOURCE(200), &kDialog}};
const win16::ModuleDefinition kModule = {"FWDLG", "framework test", 1024, 4096, {}, kResources};

enum class Exchange { NameOnly, WithMissingControl };

class CNameDialog : public CDialog {
public:
    CNameDialog(UINT id, Exchange exchange) : CDialog(id), m_exchange(exchange) {}
    std::string m_name = "before";
    std::string m_seen;  // what the edit control showed after the first exchange
    Exchange m_exchange;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kNameEdit, m_name);
        if (m_exchange == Exchange::WithMissingControl && pDX->m_bSaveAndValidate) {
            std::string ignored;
            DDX_Text(pDX, kMissing, ignored);
        }
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        char text[64] = "";
        GetDlgItemText(m_hWnd, kNameEdit, text, sizeof text);
        m_seen = text;
        SetDlgItemText(m_hWnd, kNameEdit, "after");
        PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);  // as if the user pressed OK
        return TRUE;
    }
};

HINSTANCE start() {
    HINSTANCE instance = win16::register_module(kModule, "fwdlg");
    win16::set_current_instance(instance);
    AfxWinInit(instance, HINSTANCE(), nullptr, SW_SHOWNORMAL);
    return instance;
}

TEST(Dialog, OkExchangesTheControlsBothWays) {
    EXPECT_EQ(in_child([] {
                  CWinApp app("Dialog test");
                  start();
                  CNameDialog dlg(200, Exchange::NameOnly);
                  INT result = dlg.DoModal();
                  CHECK(result == IDOK);
                  CHECK(dlg.m_seen == "before");  // members to controls at WM_INITDIALOG
                  CHECK(dlg.m_name == "after");   // controls to members on OK
                  return dlg.m_hWnd ? 4 : 0;      // the window is gone with DoModal
              }),
              0);
}

TEST(Dialog, AFailedExchangeKeepsTheDialogOpen) {
    EXPECT_EQ(in_child([] {
                  CWinApp app("Dialog test");
                  start();
                  CNameDialog dlg(200, Exchange::WithMissingControl);
                  // OK fails the exchange, so only the host's close (IDCANCEL) ends the dialog.
                  INT result = dlg.DoModal();
                  return result == IDCANCEL ? 0 : 1;
              }),
              0);
}

TEST(Dialog, AMissingTemplateFails) {
    EXPECT_EQ(in_child([] {
                  CWinApp app("Dialog test");
                  start();
                  CNameDialog dlg(999, Exchange::NameOnly);
                  return dlg.DoModal() == -1 ? 0 : 1;
              }),
              0);
}

}  // namespace
