// CTormelixDoc: a document with no contents to store or load.
#include "tormedoc.h"

IMPLEMENT_DYNCREATE(CTormelixDoc, CDocument)

BEGIN_MESSAGE_MAP(CTormelixDoc, CDocument)
END_MESSAGE_MAP()

BOOL CTormelixDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CTormelixDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // nothing to store
    } else {
        // nothing to load
    }
}
