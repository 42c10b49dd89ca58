// CTormelixView: a view with nothing to draw.
#include "tormevw.h"

#include "tormedoc.h"

IMPLEMENT_DYNCREATE(CTormelixView, CView)

BEGIN_MESSAGE_MAP(CTormelixView, CView)
END_MESSAGE_MAP()

CTormelixDoc* CTormelixView::GetDocument() const { return static_cast<CTormelixDoc*>(CView::GetDocument()); }

void CTormelixView::OnDraw(CDC*) {}
