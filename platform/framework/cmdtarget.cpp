// Command maps: CCmdTarget::OnCmdMsg walks the class's map, then its base classes' maps,
// and calls the first handler whose id range holds the command.
#include "framework/state.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// The root map: no base, no entries.
const AFX_MSGMAP CCmdTarget::messageMap = {nullptr, &CCmdTarget::_messageEntries[0]};
const AFX_MSGMAP_ENTRY CCmdTarget::_messageEntries[] = {
    {0, 0, 0, 0, AfxSig_end, (AFX_PMSG) nullptr},
};

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return &CCmdTarget::messageMap; }

BOOL CCmdTarget::OnCmdMsg(UINT nID, INT nCode) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != AFX_WM_COMMAND || e->nCode != (UINT)(WORD)nCode) continue;
            if (nID < e->nID || nID > e->nLastID) continue;
            switch (e->nSig) {
                case AfxSig_vv: (this->*e->pfn)(); return TRUE;
                default: break;  // an entry of a form this dispatcher does not call: keep looking
            }
        }
    }
    return FALSE;
}
