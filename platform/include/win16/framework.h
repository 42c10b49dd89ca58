// The application framework: the classes a program derives from instead of writing its own
// WinMain, window procedure and message loop.  Start reading at CWinApp.
//
//   CRuntimeClass   one record per class: name, size, base, and a creator for dynamic
//                   creation; records are linked into the framework's class list while the
//                   program's static objects are constructed (IMPLEMENT_DYNCREATE)
//   CObject         the root: run-time class queries and serialisation
//   CCmdTarget      command maps: a table of command id -> member function per class, searched
//                   from the most derived class to the root (BEGIN_MESSAGE_MAP, ON_COMMAND)
//   CWinApp         the one application object: InitApplication, InitInstance, Run,
//                   ExitInstance, document templates, OnFileNew/OnFileOpen, the main window
//   CDocTemplate    ties a resource id to a document, a frame and a view class;
//                   CSingleDocTemplate holds at most one document
//   CDocument       OnNewDocument, OnOpenDocument/OnSaveDocument, Serialize through a CArchive
//   CArchive        a buffered, byte-order-fixed (little-endian) stream over a CFile
//   CWnd, CFrameWnd, CView, CDialog, CDataExchange   the window classes
//
// The framework's start-up is its own WinMain: the platform's loader calls it, it calls
// AfxWinMain, which initialises the framework and runs the application object.  The
// application object is a global of the program, constructed during static initialisation.
//
// Errors: API-style results (FALSE, NULL) where the historic calls had them; a CArchive that
// runs out of data or cannot write throws CArchiveException, a file that cannot be opened or
// read throws CFileException.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win16/windows.h"

class CObject;
class CArchive;
class CCmdTarget;
class CDocument;
class CDocTemplate;
class CWinApp;
class CWnd;
class CFrameWnd;
class CView;

// The framework's version, as the framework's version export reports it: 2.51 (major in the
// high byte, minor in the low byte).
#define AFX_VERSION 0x0251
WORD AfxGetVersion();

// ---------------------------------------------------------------------------------------
// Run-time classes

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    INT m_nObjectSize;
    UINT m_wSchema;                   // 0xFFFF: no schema (objects are not versioned)
    CObject* (*m_pfnCreateObject)();  // null: the class cannot be created dynamically
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;  // the framework's class list

    // A new object of this class, or NULL when the class has no creator or memory ran out.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name (case matters), or NULL.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
};

// Links a run-time class record into the framework's class list.  IMPLEMENT_DYNAMIC puts one
// of these at namespace scope, so the link is made during static initialisation.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

// The head of the class list, newest first.
CRuntimeClass* AfxGetFirstClass();

// The user-control flag of the framework's state: TRUE (the start value) when a user, not
// another program, started the application.  Run ends a program without a main window
// while it is set.
BOOL AfxOleGetUserCtrl();
void AfxOleSetUserCtrl(BOOL bUserCtrl);

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, creator)                          \
    CRuntimeClass class_name::class##class_name = {#class_name, (INT)sizeof(class_name),        schema,   \
                                                   creator,     RUNTIME_CLASS(base_class_name), nullptr}; \
    static const AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);                        \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
    CObject* class_name::CreateObject() { return new class_name; } \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)

// ---------------------------------------------------------------------------------------
// CObject

class CObject {
public:
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    virtual void Serialize(CArchive& ar);

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// ---------------------------------------------------------------------------------------
// Exceptions

// Exceptions are thrown by value and caught by reference.
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    CException(const CException&) : CObject() {}
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit CArchiveException(INT cause = none) : m_cause(cause) {}
    INT m_cause;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };
    explicit CFileException(INT cause = none) : m_cause(cause) {}
    INT m_cause;
};

// ---------------------------------------------------------------------------------------
// Command maps

// A handler's form, recorded in its map entry so the dispatcher calls it the right way.
enum AfxSig : UINT {
    AfxSig_end = 0,  // the end of a map
    AfxSig_vv,       // void (void)          ON_COMMAND
};

typedef void (CCmdTarget::*AFX_PMSG)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for commands
    UINT nCode;     // notification code, 0 for menu and accelerator commands
    UINT nID;       // first command id
    UINT nLastID;   // last command id (== nID for one command)
    UINT nSig;      // AfxSig
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                        \
private:                                             \
    static const AFX_MSGMAP_ENTRY _messageEntries[]; \
                                                     \
protected:                                           \
    static const AFX_MSGMAP messageMap;              \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }              \
    const AFX_MSGMAP theClass::messageMap = {&baseClass::messageMap, &theClass::_messageEntries[0]}; \
    const AFX_MSGMAP_ENTRY theClass::_messageEntries[] = {
#define END_MESSAGE_MAP()                          \
    { 0, 0, 0, 0, AfxSig_end, (AFX_PMSG) nullptr } \
    }                                              \
    ;

// The WM_COMMAND message number, for the map entries.
#define AFX_WM_COMMAND 0x0111

#define ON_COMMAND(id, memberFxn) \
    {AFX_WM_COMMAND, 0, (WORD)(id), (WORD)(id), AfxSig_vv, static_cast<AFX_PMSG>(&memberFxn)},

#define afx_msg

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of the command `nID` (notification `nCode`) from this object's command
    // map or a base class's; TRUE when one was found and called.
    virtual BOOL OnCmdMsg(UINT nID, INT nCode);

protected:
    static const AFX_MSGMAP messageMap;
    virtual const AFX_MSGMAP* GetMessageMap() const;

private:
    static const AFX_MSGMAP_ENTRY _messageEntries[];
};

// The command ids of the framework's standard commands.
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_MRU_FILE1 0xE110
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_REPEAT 0xE128
#define ID_EDIT_REPLACE 0xE129
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151

// The program's standard string ids.
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
#define ID_INDICATOR_EXT 0xE700
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703
#define ID_INDICATOR_OVR 0xE704
#define ID_INDICATOR_REC 0xE705

// The framework's standard strings, which it carries itself (a program's own string of the
// same id takes precedence): window-command prompts, file-dialog titles, error prompts.
#define AFX_IDS_SCSIZE 0xEF00
#define AFX_IDS_SCMOVE 0xEF01
#define AFX_IDS_SCMINIMIZE 0xEF02
#define AFX_IDS_SCMAXIMIZE 0xEF03
#define AFX_IDS_SCNEXTWINDOW 0xEF04
#define AFX_IDS_SCPREVWINDOW 0xEF05
#define AFX_IDS_SCCLOSE 0xEF06
#define AFX_IDS_SCRESTORE 0xEF12
#define AFX_IDS_SCTASKLIST 0xEF13
#define AFX_IDS_OPENFILE 0xF000
#define AFX_IDS_SAVEFILE 0xF001
#define AFX_IDS_ALLFILTER 0xF002
#define AFX_IDS_UNTITLED 0xF003
#define AFX_IDP_INVALID_FILENAME 0xF100
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF102
#define AFX_IDP_ASK_TO_SAVE 0xF103  // %1: the document's path or title
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xF104
#define AFX_IDP_FILE_TOO_LARGE 0xF105

// A string of the program's resources, else of the framework's own; the length copied,
// 0 when neither has it.
INT AfxLoadString(UINT nID, LPSTR lpszBuf, INT nMaxBuf);
// The string nID with "%1" replaced by lpsz1; empty when there is no such string.
std::string AfxFormatString1(UINT nID, LPCSTR lpsz1);

// ---------------------------------------------------------------------------------------
// Files and archives

// A file of the platform's kernel (OpenFile and the _l calls), or a block of memory
// (CMemFile).  Read past the end returns fewer bytes; a failed open, read or write throws
// CFileException.
class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);  // throws CFileException on failure
    ~CFile() override;

    // FALSE (and *pError set when given) when the file cannot be opened.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual LONG Seek(LONG lOff, UINT nFrom);
    virtual DWORD GetLength() const;
    virtual DWORD GetPosition() const;
    virtual void Close();
    // Closes without reporting errors; a file opened with modeCreate is not written at all
    // (the file on disk stays as it was).  For a write that failed part-way.
    virtual void Abort();
    BOOL IsOpen() const { return m_hFile != HFILE_ERROR; }

    HFILE m_hFile;
};

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    CMemFile() = default;
    BOOL Open(LPCSTR, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetLength() const override { return (DWORD)m_data.size(); }
    DWORD GetPosition() const override { return m_position; }
    void Close() override {}
    void Abort() override {}

    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    DWORD m_position = 0;
};

// Numbers go to the stream in little-endian order whatever the machine's order, as the
// 16-bit platform wrote them.
class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    CArchive(CFile* pFile, UINT nMode, INT nBufSize = 512);
    ~CArchive();  // flushes a storing archive; use Close to see the errors
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }

    // A loading archive reads up to nMax bytes and returns how many there were.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nCount);
    void Flush();
    void Close();

    // The document the archive serialises, for Serialize functions that need it.
    CDocument* m_pDocument = nullptr;

    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(INT i) { return *this << (WORD)i; }
    CArchive& operator<<(LONG l);
    CArchive& operator<<(DWORD dw);
    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(INT& i);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(DWORD& dw);

private:
    void read_exact(void* lpBuf, UINT nCount);  // all nCount bytes, or CArchiveException

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    size_t m_cur = 0;  // next byte of the buffer to use
    size_t m_max = 0;  // loading: bytes in the buffer
    bool m_closed = false;
};

// ---------------------------------------------------------------------------------------
// Documents and templates

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCSTR lpszTitle);
    const std::string& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCSTR lpszPathName);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // The views showing this document.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    void UpdateAllViews(CView* pSender);

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents();

    // Asks whether to save a modified document: Yes saves it (FALSE when that fails), No
    // drops the changes, Cancel returns FALSE.  TRUE at once for an unmodified document.
    virtual BOOL SaveModified();
    // Saves to the document's path; FALSE (the user told) when it cannot.
    virtual BOOL DoFileSave();

    // TRUE (the default): the document closes itself when its last view goes.
    BOOL m_bAutoDelete = TRUE;

protected:
    std::string m_strTitle;
    std::string m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    friend class CDocTemplate;
};

// What a template's document string holds, field by field (separated by newlines).
class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    ~CDocTemplate() override;

    UINT GetResourceID() const { return m_nIDResource; }
    // One field of the string resource m_nIDResource; FALSE when the string or the field
    // is missing or empty.
    BOOL GetDocString(std::string& rString, DocStringIndex index) const;

    virtual CDocument* CreateNewDocument();
    // A new frame window for the document, loaded from the template's resources, or NULL.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    virtual void CloseAllDocuments(BOOL bEndSession) = 0;

    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);

    UINT m_nIDResource;
};

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                       CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    CDocument* GetDocument() const { return m_pOnlyDoc; }
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;
    void CloseAllDocuments(BOOL bEndSession) override;

protected:
    CDocument* m_pOnlyDoc = nullptr;
};

// ---------------------------------------------------------------------------------------
// Windows

// A device context that a view draws into (OnDraw).
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    explicit CDC(HDC hDC) : m_hDC(hDC) {}
    HDC GetSafeHdc() const { return m_hDC; }
    HDC m_hDC;
};

// What a frame hands to the views it creates.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

// A window owned by a C++ object.  The framework's one window procedure finds the object
// of a handle and calls WindowProc, which hands WM_COMMAND to OnCommand (and so to the
// command maps) and everything else to the virtual handler or DefWindowProc.
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;  // destroys the window if it is still there

    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object that owns the window, or NULL for a window the framework did not make.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Creates the window with the framework's window procedure; FALSE when CreateWindow
    // fails (the object is then not attached to anything).  `lpszClassName` NULL: the
    // framework's own class.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, INT x, INT y, INT nWidth,
                  INT nHeight, HWND hWndParent, HMENU nIDorHMenu, CCreateContext* pContext = nullptr);
    virtual BOOL DestroyWindow();

    BOOL ShowWindow(INT nCmdShow);
    void UpdateWindow();
    CWnd* GetParent() const;

    virtual BOOL PreTranslateMessage(MSG* pMsg);  // TRUE when it was handled
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // WM_CREATE: -1 to refuse the window.
    virtual INT OnCreate(CCreateContext* pContext);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnPaint();
    virtual void OnClose();
    virtual void OnDestroy();
    // After the last message of the window; the object is detached from the handle.
    virtual void PostNcDestroy();

    // TRUE while CreateEx runs: a window that fails to be created stays its creator's to
    // delete, whatever PostNcDestroy would do.
    BOOL m_bInCreate = FALSE;

    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;
};

LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame from the resources nIDResource: its menu, its accelerators, its
    // icon and its title (the template's document string, else the application's title);
    // pContext names the view to create inside it.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext);
    CView* GetActiveView() const { return m_pViewActive; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetActiveView(CView* pView) { m_pViewActive = pView; }
    CDocument* GetActiveDocument();
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    // Commands go to the active view (and its document), then the frame, then the
    // application.
    BOOL OnCmdMsg(UINT nID, INT nCode) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    INT OnCreate(CCreateContext* pContext) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;  // deletes the frame object

    UINT m_nIDHelp = 0;
    HACCEL m_hAccelTable;
    HMENU m_hMenuDefault;
    CView* m_pViewActive = nullptr;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender);
    CFrameWnd* GetParentFrame() const;
    // The view's own map, then its document's.
    BOOL OnCmdMsg(UINT nID, INT nCode) override;

protected:
    CView() = default;
    INT OnCreate(CCreateContext* pContext) override;
    void OnPaint() override;
    void PostNcDestroy() override;  // deletes the view object

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls -> members; FALSE: members -> controls
    CWnd* m_pDlgWnd;
    // The control of the dialog with that id (the one a failure puts the focus on).
    HWND PrepareCtrl(INT nIDC);
    // Ends the exchange: UpdateData returns FALSE.
    [[noreturn]] void Fail();

    HWND m_hWndLastControl;
};

// What CDataExchange::Fail throws: the user has been told, nothing more to report.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

// The exchange of a text control with a string member.
void DDX_Text(CDataExchange* pDX, INT nIDC, std::string& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog of resource m_nIDTemplate modally: IDOK, IDCANCEL, another code given
    // to EndDialog, or -1 when the dialog could not be created.
    virtual INT DoModal();
    // Moves data between the controls and the members; FALSE when validation failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(INT nResult);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    friend BOOL AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

BOOL AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------
// The application

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // NULL: the name is the application title string (AFX_IDS_APP_TITLE) of the program's
    // resources, else the module's name.  Only one application object may exist.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;  // deletes the document templates

    LPCSTR m_pszAppName;
    LPCSTR m_pszExeName;  // the module's name
    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    LPSTR m_lpCmdLine;
    INT m_nCmdShow;
    CWnd* m_pMainWnd;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // The message loop; its result is the exit code.  With no main window while the
    // user-control flag is set it posts the quit message (code 0) before its first wait.
    virtual INT Run();
    virtual BOOL OnIdle(LONG lCount);
    virtual INT ExitInstance();  // the quit message's code
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Takes ownership of the template.  NULL is ignored.
    void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<CDocTemplate*>& GetDocTemplates() const { return m_templateList; }
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);

    // Asks for a file name with the common Open (bOpenFileDialog) or Save As dialog, the
    // title from string nIDSTitle, a filter of every template's document type (or only
    // pTemplate's) and "All Files"; fileName gives the first name and gets the answer.
    // FALSE when the user cancelled.
    BOOL DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);

    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();

protected:
    BOOL PumpMessage();

    std::vector<CDocTemplate*> m_templateList;
    MSG m_msgCur{};  // the message being handled; after Run, the WM_QUIT that ended it

private:
    std::string m_strAppName;
    std::string m_strExeName;
    friend BOOL AfxWinInit(HINSTANCE, HINSTANCE, LPSTR, INT);

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
LPCSTR AfxGetAppName();

// A message box over the main window, captioned with the application's name; the button
// the user chose (IDOK, IDYES, ...).
INT AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK);
INT AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);

// The framework's start-up, which its WinMain calls: AfxWinInit, InitApplication (first
// instance only), InitInstance, Run, and the framework's clean-up.  The result is Run's;
// when the framework or the application cannot start it is -1 (ExitInstance still runs
// when InitInstance fails).
INT AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, INT nCmdShow);
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, INT nCmdShow);
void AfxWinTerm();
