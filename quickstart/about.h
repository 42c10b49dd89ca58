// The About box of TORMELIX, on dialog resource 100.
#pragma once

#include <win16/framework.h>

#include "resource.h"

class CTormelixAbout : public CDialog {
public:
    CTormelixAbout() : CDialog(IDD_ABOUTBOX) {}

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
