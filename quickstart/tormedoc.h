// The document class of TORMELIX's template: it holds nothing.
#pragma once

#include <win16/framework.h>

class CTormelixDoc : public CDocument {
    DECLARE_DYNCREATE(CTormelixDoc)
public:
    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;

protected:
    CTormelixDoc() = default;

    DECLARE_MESSAGE_MAP()
};
