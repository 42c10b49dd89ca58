// Run-time class records, the class list, dynamic creation, and command maps.
#include <gtest/gtest.h>

#include <string>

#include <win16/framework.h>

namespace {

// A small hierarchy of our own, registered by the same macros a program uses.
class CShape : public CCmdTarget {
    DECLARE_DYNAMIC(CShape)
public:
    std::string m_log;
    void OnRed() { m_log += "shape-red "; }
    void OnBlue() { m_log += "shape-blue "; }
    DECLARE_MESSAGE_MAP()
};

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    void OnBlue() { m_log += "circle-blue "; }
    void OnGreen() { m_log += "circle-green "; }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(CShape, CCmdTarget)
IMPLEMENT_DYNCREATE(CCircle, CShape)

BEGIN_MESSAGE_MAP(CShape, CCmdTarget)
ON_COMMAND(100, CShape::OnRed)
ON_COMMAND(101, CShape::OnBlue)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CCircle, CShape)
ON_COMMAND(101, CCircle::OnBlue)
ON_COMMAND(102, CCircle::OnGreen)
END_MESSAGE_MAP()

TEST(RuntimeClass, RecordsAreLinkedIntoTheClassListBeforeMain) {
    bool circle = false, shape = false, object = false, app = false;
    int count = 0;
    for (CRuntimeClass* c = AfxGetFirstClass(); c != nullptr; c = c->m_pNextClass) {
        std::string name = c->m_lpszClassName;
        circle |= name == "CCircle";
        shape |= name == "CShape";
        object |= name == "CObject";
        app |= name == "CWinApp";
        ASSERT_LT(++count, 1000) << "the class list has a cycle";
    }
    EXPECT_TRUE(circle && shape && object && app);
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(CRuntimeClass::FromName("CFrameWnd"), RUNTIME_CLASS(CFrameWnd));
    EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CNothing"), nullptr);
}

TEST(RuntimeClass, DynamicCreationMakesTheMostDerivedClass) {
    CObject* object = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CDocument)));
    delete object;

    // A class declared only DYNAMIC has no creator.
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_nObjectSize, (INT)sizeof(CShape));
    EXPECT_EQ(RUNTIME_CLASS(CCircle)->m_pBaseClass, RUNTIME_CLASS(CShape));
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(RUNTIME_CLASS(CCircle)));
}

TEST(RuntimeClass, FrameworkStateAndVersion) {
    EXPECT_EQ(AfxGetVersion(), 0x0251);
    EXPECT_TRUE(AfxOleGetUserCtrl());
    AfxOleSetUserCtrl(FALSE);
    EXPECT_FALSE(AfxOleGetUserCtrl());
    AfxOleSetUserCtrl(TRUE);
    EXPECT_EQ(AfxGetApp(), nullptr);  // this test program has no application object
}

TEST(CommandMap, MostDerivedHandlerWinsAndBaseMapsAreSearched) {
    struct Case {
        UINT id;
        INT code;
        BOOL handled;
        const char* log;
    };
    const Case cases[] = {
        {100, 0, TRUE, "shape-red "},     // only in the base map
        {101, 0, TRUE, "circle-blue "},   // in both: the derived one
        {102, 0, TRUE, "circle-green "},  // only in the derived map
        {103, 0, FALSE, ""},              // in neither
        {101, 1, FALSE, ""},              // a control notification is not the command
    };
    for (const Case& c : cases) {
        CCircle circle;
        EXPECT_EQ(circle.OnCmdMsg(c.id, c.code), c.handled) << c.id;
        EXPECT_EQ(circle.m_log, c.log) << c.id;
    }
    CShape* shape = static_cast<CShape*>(RUNTIME_CLASS(CCircle)->CreateObject());
    // Through a base pointer the object's own map is still the one used.
    EXPECT_TRUE(shape->OnCmdMsg(101, 0));
    EXPECT_EQ(shape->m_log, "circle-blue ");
    delete shape;
}

}  // namespace
