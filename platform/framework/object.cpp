// Run-time class records and the class list, CObject, the framework's state object and
// its version export.  Start reading at AFX_CLASSINIT: every IMPLEMENT_DYNAMIC runs one
// during static initialisation.
#include <cstring>
#include <new>

#include "framework/state.h"

namespace win16::framework {

FrameworkState& state() {
    static FrameworkState the_state;
    return the_state;
}

namespace {
// Makes the state object while the program's static objects are constructed, so that the
// user-control flag is set before any code of the program runs.
const struct StateInit {
    StateInit() { state(); }
} state_init;
}  // namespace

}  // namespace win16::framework

using win16::framework::state;

WORD AfxGetVersion() { return AFX_VERSION; }

BOOL AfxOleGetUserCtrl() { return state().m_user_control; }
void AfxOleSetUserCtrl(BOOL bUserCtrl) { state().m_user_control = bUserCtrl ? TRUE : FALSE; }

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) {
    auto& s = state();
    pNewClass->m_pNextClass = s.m_first_class;
    s.m_first_class = pNewClass;
}

CRuntimeClass* AfxGetFirstClass() { return state().m_first_class; }

CObject* CRuntimeClass::CreateObject() {
    if (m_pfnCreateObject == nullptr) return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
        if (c == pBaseClass) return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    for (CRuntimeClass* c = state().m_first_class; c != nullptr; c = c->m_pNextClass) {
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
    }
    return nullptr;
}

// CObject is the root: its record has no base.
CRuntimeClass CObject::classCObject = {"CObject", (INT)sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

void CObject::Serialize(CArchive&) {}

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
