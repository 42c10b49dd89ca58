// The view class of TORMELIX's template: it draws nothing.
#pragma once

#include <win16/framework.h>

class CTormelixDoc;

class CTormelixView : public CView {
    DECLARE_DYNCREATE(CTormelixView)
public:
    CTormelixDoc* GetDocument() const;
    void OnDraw(CDC* pDC) override;

protected:
    CTormelixView() = default;

    DECLARE_MESSAGE_MAP()
};
