// CTormelixAbout: no data to exchange, no commands of its own (OK ends it).
#include "about.h"

BEGIN_MESSAGE_MAP(CTormelixAbout, CDialog)
END_MESSAGE_MAP()

void CTormelixAbout::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
