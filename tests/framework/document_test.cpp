// Documents and templates: saving and opening through CArchive and the kernel's files,
// and the single-document template making document, frame and view together, routing
// commands through them and taking them down when the main window closes.  The window
// cases run in a child process, with their own application object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <win16/commdlg.h>
#include <win16/framework.h>

#include "framework/framework_fixture.h"
#include "kernel/handle_table.h"
#include "kernel/loader.h"
#include "support/check.h"
#include "testing/driver.h"

namespace fs = std::filesystem;

namespace {

using win16::test::in_child;

// The constructors and destructors below keep the two counts, so a case can check that no document
// or view outlives its frame. What a child process changes here does not reach the parent, so
// these must be checked inside the child.
int g_docs_alive = 0;
int g_views_alive = 0;
int g_draws = 0;
std::string g_log;

// A document of a count and that many words.
class CNumbersDoc : public CDocument {
    DECLARE_DYNCREATE(CNumbersDoc)
public:
    CNumbersDoc() { ++g_docs_alive; }
    ~CNumbersDoc() override { --g_docs_alive; }
    std::vector<WORD> m_words;
    // The format is a WORD count followed by that many WORDs, so n words take 2 + 2n bytes.
    // Loading appends to m_words and relies on DeleteContents having emptied it first.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << (WORD)m_words.size();
            for (WORD w : m_words) ar << w;
            // Thrown once the count and the words have gone into the archive, so the save fails
            // late, with output already produced.
            if (m_fail_after_count) throw CFileException(CFileException::diskFull);
        } else {
            WORD n;
            ar >> n;
            for (WORD i = 0; i < n; ++i) {
                WORD w;
                // Throws when the file ends before the promised count, leaving the words read so
                // far in m_words.
                ar >> w;
                m_words.push_back(w);
            }
        }
    }
    // Opening a file depends on this to drop the old words, and to drop those of a load that broke
    // off.
    void DeleteContents() override { m_words.clear(); }
    // The log entry shows that the template went through the new-document path and how often.
    BOOL OnNewDocument() override {
        g_log += "new ";
        return CDocument::OnNewDocument();
    }
    void OnDocCommand() { g_log += "doc "; }
    // Makes the storing branch of Serialize throw; loading ignores it.
    bool m_fail_after_count = false;
    DECLARE_MESSAGE_MAP()
};
// The DYNCREATE pair gives the class record a creator, which the template needs because it
// receives only the RUNTIME_CLASS records and makes the objects itself.
IMPLEMENT_DYNCREATE(CNumbersDoc, CDocument)
BEGIN_MESSAGE_MAP(CNumbersDoc, CDocument)
ON_COMMAND(500, CNumbersDoc::OnDocCommand)
END_MESSAGE_MAP()

class CNumbersView : public CView {
    DECLARE_DYNCREATE(CNumbersView)
public:
    CNumbersView() { ++g_views_alive; }
    ~CNumbersView() override { --g_views_alive; }
    // Counts only calls that come with a usable device context, so a nonzero g_draws means real
    // painting.
    void OnDraw(CDC* pDC) override {
        if (pDC != nullptr && pDC->GetSafeHdc()) ++g_draws;  // a real device context
    }
};
IMPLEMENT_DYNCREATE(CNumbersView, CView)

class CNumbersFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CNumbersFrame)
};
IMPLEMENT_DYNCREATE(CNumbersFrame, CFrameWnd)

class DocumentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array. Each test gets a directory of its own, which lets the cases count its entries.
        char pattern[] = "/tmp/fwdoc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(DocumentFiles, SaveThenOpenRoundTripsAndFailuresKeepTheOldFile) {
    const std::string path = (m_dir / "numbers.dat").string();
    {
        CNumbersDoc doc;
        doc.m_words = {1, 0xBEEF, 7};
        doc.SetModifiedFlag();
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        // A successful save also clears the modified flag set above.
        EXPECT_FALSE(doc.IsModified());
    }
    // One count and three words: 2 + 3 * 2 = 8 bytes.
    EXPECT_EQ(fs::file_size(path), 8u);
    {
        CNumbersDoc doc;
        doc.m_words = {99};  // replaced by the file's contents
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(doc.m_words, (std::vector<WORD>{1, 0xBEEF, 7}));
    }
    {
        // A save that fails part-way leaves the earlier file and no temporary file.
        CNumbersDoc doc;
        // Two words would make a file of 6 bytes, so a size that is still 8 shows the earlier file
        // was not touched.
        doc.m_words = {5, 5};
        doc.m_fail_after_count = true;
        EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
        EXPECT_EQ(fs::file_size(path), 8u);
        // The distance between the iterators is the number of directory entries; the one expected
        // is numbers.dat.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    }
    {
        // A file cut short, and no file at all, do not open.
        fs::resize_file(path, 5);
        // The 5 bytes left hold the count 3, the first word and half of the second, so loading
        // fails after one word has been appended.
        CNumbersDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        // The word that was read before the failure must be gone again.
        EXPECT_TRUE(doc.m_words.empty());
        EXPECT_FALSE(doc.OnOpenDocument((m_dir / "missing.dat").string().c_str()));
        // Here the directory itself does not exist, so no file can be created in it.
        EXPECT_FALSE(doc.OnSaveDocument((m_dir / "no" / "such.dat").string().c_str()));
    }
}

// A save replaces the file as the kernel replaces one: its mode and its symbolic link kept,
// a read-only file refused and left as it was.
TEST_F(DocumentFiles, SaveKeepsTheModeAndLinkOfTheFileItReplaces) {
    const fs::path path = m_dir / "numbers.dat", real = m_dir / "real.dat", link = m_dir / "link.dat";
    const fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    CNumbersDoc doc;
    doc.m_words = {1, 2};
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before the save replaces them.
    std::ofstream(path) << "old";
    fs::permissions(path, kPrivate);
    ASSERT_TRUE(doc.OnSaveDocument(path.string().c_str()));
    // One count and two words: 2 + 2 * 2 = 6 bytes, against 3 for the old text.
    EXPECT_EQ(fs::file_size(path), 6u);
    EXPECT_EQ(fs::status(path).permissions(), kPrivate);

    std::ofstream(real) << "old";
    // The target is relative, so it is resolved from the link's own directory, not from the
    // working directory.
    fs::create_symlink("real.dat", link);
    ASSERT_TRUE(doc.OnSaveDocument(link.string().c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    // The new contents went to the file behind the link, and the link was not replaced by a
    // regular file.
    EXPECT_EQ(fs::file_size(real), 6u);

    fs::permissions(real, kReadOnly);
    // Three words would take 8 bytes, so a size of 6 afterwards proves that the refused save wrote
    // nothing.
    doc.m_words = {1, 2, 3};
    EXPECT_FALSE(doc.OnSaveDocument(real.string().c_str()));
    EXPECT_EQ(fs::file_size(real), 6u);
    EXPECT_EQ(fs::status(real).permissions(), kReadOnly);
    // The three entries are numbers.dat, real.dat and link.dat.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3) << "no temporary file left";
}

TEST_F(DocumentFiles, SaveModifiedAsksAndFollowsTheAnswer) {
    // One row: the modified flag and the user's answer go in; SaveModified's result, whether the
    // file was written and the number of message boxes come out. A FALSE result means the caller
    // must not go on to discard the document.
    struct Case {
        bool modified;
        INT answer;
        BOOL result;
        bool saved;
        size_t boxes;
    };
    const Case cases[] = {
        {true, IDYES, TRUE, true, 1},
        {true, IDNO, TRUE, false, 1},
        {true, IDCANCEL, FALSE, false, 1},
        {false, IDCANCEL, TRUE, false, 0},  // nothing to ask about
    };
    const std::string path = (m_dir / "numbers.dat").string();
    for (const Case& c : cases) {
        // With no file left from the row before, its existence afterwards tells whether this row
        // saved.
        fs::remove(path);
        int status = win16::testing::run_in_child([&c, &path] {
            win16::testing::Driver driver;
            // The answer is set before the program starts, because SaveModified does not return
            // until its box has been answered.
            driver.answer_message_box(c.answer);
            // Neither TRUE nor FALSE, so a run that never got as far as SaveModified fails the
            // comparison.
            BOOL result = -1;
            driver.start([&]() -> int {
                CWinApp app("Prompt test");
                CNumbersDoc doc;
                doc.m_words = {3};
                doc.SetPathName(path.c_str());
                doc.SetModifiedFlag(c.modified);
                result = doc.SaveModified();
                return 0;
            });
            driver.run_until_idle();
            CHECK(driver.finished());
            CHECK(result == c.result);
            std::vector<std::string> boxes = driver.message_boxes();
            CHECK(boxes.size() == c.boxes);
            // The question has to name the document by its full path. The distinct exit codes tell
            // which check failed.
            if (!boxes.empty() && boxes[0].find("Save changes to " + path + "?") == std::string::npos) return 3;
            return fs::exists(path) == c.saved ? 0 : 4;
        });
        EXPECT_EQ(status, 0) << "answer " << c.answer;
    }
}

TEST_F(DocumentFiles, SavingWithoutAFileNameAsksForOneWithSaveAs) {
    // The path is typed into the dialog's name field; Enter saves; Esc saves nothing.
    const std::string path = (m_dir / "numbers.dat").string();
    for (bool cancel : {false, true}) {
        fs::remove(path);
        int status = win16::testing::run_in_child([&path, cancel] {
            win16::testing::Driver driver;
            BOOL result = -1;
            std::string saved_as;
            // DoFileSave blocks inside this function while its dialog is up, so the code after
            // start plays the user. Results come back through the captured locals, which must
            // outlive the run.
            driver.start([&]() -> int {
                CWinApp app("Save As test");
                CNumbersDoc doc;
                doc.m_words = {5, 6};
                result = doc.DoFileSave();
                saved_as = doc.GetPathName();
                return 0;
            });
            driver.run_until_idle();
            HWND dialog = GetActiveWindow();
            CHECK(dialog);
            // The program has to be still waiting in DoFileSave here; if it had finished, no
            // dialog would be there to type into.
            CHECK(!driver.finished());
            if (cancel) {
                driver.key(VK_ESCAPE);
            } else {
                HWND edit = GetDlgItem(dialog, edt1);
                SetFocus(edit);
                // Selects from 0 to 0x7FFF, that is the whole field, so the typed path replaces
                // any name already in it instead of being added to it.
                SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
                driver.type(path);
                driver.key(VK_RETURN);
            }
            driver.run_until_idle();
            CHECK(driver.finished());
            // Saving must report TRUE and cancelling FALSE, so a caller can tell that the document
            // is still unsaved.
            if (result != (cancel ? FALSE : TRUE)) return 3;
            CHECK(fs::exists(path) != cancel);
            return saved_as == (cancel ? "" : path) ? 0 : 5;
        });
        EXPECT_EQ(status, 0) << (cancel ? "cancelled" : "saved");
    }
}

// ---------------------------------------------------------------------------------------

const win16::StringResource kStrings[] = {
    {2, "Numbers Window\nNumbers\nNumbers Document\n\n\nNumbers.Document\nNumbers Document"},
    {3, "Words Window\nWords\nWords Document\n\n\nWords.Document\nWords Document"},
};
const win16::StringTable kStringTable = kStrings;
// FVIRTKEY makes the entry match the virtual key F6 rather than a character; it produces command
// 500.
const win16::AcceleratorEntry kAccelEntries[] = {{FVIRTKEY, VK_F6, 500}};
const win16::AcceleratorTable kAccel = kAccelEntries;
// String resources are stored in blocks of 16, and block 1 holds the ids 0 to 15, so strings 2 and
// 3 are found under resource 1. The accelerator table has the same id as the first template, 2.
const win16::ModuleResource kResources[] = {
    {RT_STRING, MAKEINTRESOURCE(1), &kStringTable},
    {RT_ACCELERATOR, MAKEINTRESOURCE(2), &kAccel},
};
const win16::ModuleDefinition kModule = {"FWDOC", "framework test", 1024, 4096, {}, kResources};

class CNumbersApp : public CWinApp {
public:
    BOOL InitInstance() override {
        // Id 2 ties the template to its string and its accelerators. Of the string's parts,
        // separated by newlines, the first becomes the frame's title, the second the new
        // document's title and the third the name offered in the File New list.
        AddDocTemplate(new CSingleDocTemplate(2, RUNTIME_CLASS(CNumbersDoc), RUNTIME_CLASS(CNumbersFrame),
                                              RUNTIME_CLASS(CNumbersView)));
        GetDesktopWindow();  // made on first use: not one of the windows counted here
        // Must be taken after the desktop window exists and before File New makes the frame and
        // view, or the comparison after closing would be off.
        m_windows_before = win16::HandleTable::instance().count(win16::HandleKind::Window);
        // Goes through the command map, as a menu choice would, and so reaches OnFileNew.
        OnCmdMsg(ID_FILE_NEW, 0);
        return m_pMainWnd != nullptr;
    }
    void OnAppCommand() { g_log += "app "; }
    size_t m_windows_before = 0;
    DECLARE_MESSAGE_MAP()
};
// Command 500 is also in the document's map and 501 is not, so the pair shows both who comes first
// and that an unclaimed command gets as far as the application.
BEGIN_MESSAGE_MAP(CNumbersApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(500, CNumbersApp::OnAppCommand)
ON_COMMAND(501, CNumbersApp::OnAppCommand)
END_MESSAGE_MAP()

TEST(SingleDocTemplate, FileNewMakesTheMainFrameAndClosingItEndsTheRun) {
    EXPECT_EQ(in_child([] {
                  CNumbersApp app;
                  HINSTANCE instance = win16::register_module(kModule, "fwdoc");
                  win16::set_current_instance(instance);
                  CHECK(AfxWinInit(instance, HINSTANCE(), nullptr, SW_SHOWNORMAL));
                  CHECK(app.InitInstance());

                  auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
                  // The cast above is unchecked, so the class record confirms that the frame is of
                  // the class given to the template.
                  CHECK(frame->IsKindOf(RUNTIME_CLASS(CNumbersFrame)));
                  CHECK(IsWindow(frame->m_hWnd));
                  CView* view = frame->GetActiveView();
                  CHECK(view != nullptr);
                  CHECK(view->IsKindOf(RUNTIME_CLASS(CNumbersView)));
                  CHECK(GetParent(view->m_hWnd) == frame->m_hWnd);
                  CHECK(view->GetParentFrame() == frame);
                  CDocument* doc = view->GetDocument();
                  CHECK(doc != nullptr);
                  CHECK(doc->GetTitle() == "Numbers");
                  CHECK(g_log == "new ");
                  char title[64] = "";
                  GetWindowText(frame->m_hWnd, title, sizeof title);
                  CHECK(std::string(title) == "Numbers Window");

                  // Commands: the view's map, its document's, the frame's, then the application's.
                  g_log.clear();
                  // SendMessage returns only after the command has been handled, so the log can be
                  // read at once. For 500 the document answers and the application's entry is not
                  // reached; 501 falls through to the application.
                  SendMessage(frame->m_hWnd, WM_COMMAND, 500, 0);
                  SendMessage(frame->m_hWnd, WM_COMMAND, 501, 0);
                  CHECK(g_log == "doc app ");

                  // A second File New reuses the one document and frame.
                  g_log.clear();
                  app.OnCmdMsg(ID_FILE_NEW, 0);
                  CHECK(app.m_pMainWnd == frame);
                  CHECK(view->GetDocument() == doc);
                  // File New empties and reuses the document, so the count stays at one and the
                  // pointers taken above remain valid.
                  CHECK(g_docs_alive == 1);

                  // The frame's accelerators (resource 2) turn a key into a command on the way
                  // through the loop.
                  g_log.clear();
                  // Posted messages wait in the queue until Run fetches them. F6 is translated to
                  // command 500, F7 matches no entry, and WM_CLOSE comes last because it ends the
                  // loop.
                  PostMessage(frame->m_hWnd, WM_KEYDOWN, VK_F6, 0);
                  PostMessage(frame->m_hWnd, WM_KEYDOWN, VK_F7, 0);
                  PostMessage(frame->m_hWnd, WM_CLOSE, 0, 0);
                  INT result = app.Run();
                  // A single entry: F6 reached the document once and F7 added nothing.
                  CHECK(g_log == "doc ");
                  CHECK(result == 0);
                  // From here on frame, view and doc point to destroyed objects and must not be
                  // used; only the counters and the application's own members are checked.
                  CHECK(app.m_pMainWnd == nullptr);
                  CHECK(g_docs_alive == 0);
                  CHECK(g_views_alive == 0);
                  CHECK(win16::HandleTable::instance().count(win16::HandleKind::Window) == app.m_windows_before);
                  return g_draws > 0 ? 0 : 13;  // the view was painted through OnDraw
              }),
              0);
}

}  // namespace

// A view class that cannot be created dynamically: File New fails, and the document and
// the half-made frame go again without a trace.  (Outside the anonymous namespace: no
// object of it is ever made, which is the point.)
class CFixedView : public CView {
    // DYNAMIC instead of DYNCREATE: the class has a record but no creator, so CreateObject yields
    // null and the template cannot make the view.
    DECLARE_DYNAMIC(CFixedView)
public:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNAMIC(CFixedView, CView)

namespace {

TEST(SingleDocTemplate, AFrameWhoseViewCannotBeMadeLeavesNothingBehind) {
    EXPECT_EQ(in_child([] {
                  CWinApp app("Fixed");
                  HINSTANCE instance = win16::register_module(kModule, "fwdoc");
                  win16::set_current_instance(instance);
                  CHECK(AfxWinInit(instance, HINSTANCE(), nullptr, SW_SHOWNORMAL));
                  // Document and frame are classes that can be created, so the failure comes only
                  // at the view, when there is already something to take down.
                  auto* t = new CSingleDocTemplate(2, RUNTIME_CLASS(CNumbersDoc), RUNTIME_CLASS(CNumbersFrame),
                                                   RUNTIME_CLASS(CFixedView));
                  app.AddDocTemplate(t);
                  // Made before the count, as in CNumbersApp::InitInstance, so that the desktop
                  // window is not taken for a leftover.
                  GetDesktopWindow();
                  size_t windows = win16::HandleTable::instance().count(win16::HandleKind::Window);
                  // A null path asks for a new, empty document instead of a file.
                  CHECK(t->OpenDocumentFile(nullptr) == nullptr);
                  CHECK(app.m_pMainWnd == nullptr);
                  CHECK(t->GetDocument() == nullptr);
                  CHECK(g_docs_alive == 0);
                  CHECK(win16::HandleTable::instance().count(win16::HandleKind::Window) == windows);
                  // A file that cannot be opened takes down the new frame, view and document.
                  auto* t2 = new CSingleDocTemplate(2, RUNTIME_CLASS(CNumbersDoc), RUNTIME_CLASS(CNumbersFrame),
                                                    RUNTIME_CLASS(CNumbersView));
                  app.AddDocTemplate(t2);
                  // This template can make all three objects, so what fails here is loading the
                  // file. The window count from above still serves, since the first attempt left
                  // nothing.
                  CHECK(t2->OpenDocumentFile("/no/such/file") == nullptr);
                  CHECK(app.m_pMainWnd == nullptr);
                  CHECK(g_docs_alive == 0);
                  CHECK(g_views_alive == 0);
                  CHECK(win16::HandleTable::instance().count(win16::HandleKind::Window) == windows);
                  return 0;
              }),
              0);
}

// The program blocks in OnFileNew on the chooser while the code after start reads its list and
// presses the keys, once to pick the second entry and once to cancel.
TEST(SingleDocTemplate, FileNewWithTwoTemplatesAsksWhichKind) {
    enum class Pick { Second, Cancel };
    for (Pick pick : {Pick::Second, Pick::Cancel}) {
        int status = win16::testing::run_in_child([pick] {
            win16::testing::Driver driver;
            driver.start([pick]() -> int {
                CWinApp app("Chooser test");
                HINSTANCE instance = win16::register_module(kModule, "fwdoc");
                win16::set_current_instance(instance);
                CHECK(AfxWinInit(instance, HINSTANCE(), nullptr, SW_SHOWNORMAL));
                auto* numbers = new CSingleDocTemplate(2, RUNTIME_CLASS(CNumbersDoc), RUNTIME_CLASS(CNumbersFrame),
                                                       RUNTIME_CLASS(CNumbersView));
                // The classes are the same as in the first template; only string 3 differs, so the
                // title "Words" proves which template was used.
                auto* words = new CSingleDocTemplate(3, RUNTIME_CLASS(CNumbersDoc), RUNTIME_CLASS(CNumbersFrame),
                                                     RUNTIME_CLASS(CNumbersView));
                app.AddDocTemplate(numbers);
                app.AddDocTemplate(words);
                app.OnFileNew();
                // Holds for both picks: the first template must not make a document even though it
                // heads the list.
                CHECK(numbers->GetDocument() == nullptr);
                if (pick == Pick::Cancel) return words->GetDocument() == nullptr ? 0 : 52;
                CDocument* doc = words->GetDocument();
                return doc != nullptr && doc->GetTitle() == "Words" ? 0 : 53;
            });
            HWND chooser = GetActiveWindow();
            // LB_GETTEXT takes no buffer size, so the array must have room for the longest list
            // entry: "Numbers Document" needs 17 characters with its terminator.
            char text[32] = "";
            GetWindowText(chooser, text, sizeof text);
            CHECK(!driver.finished());
            CHECK(std::string(text) == "New");
            HWND list = GetDlgItem(chooser, 100);
            CHECK(SendMessage(list, LB_GETCOUNT, 0, 0) == 2);
            // List indexes start at 0, so 1 is the template added second, shown by the third part
            // of its string.
            SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
            CHECK(std::string(text) == "Words Document");
            if (pick == Pick::Second) {
                // Down moves the selection from the first entry to the second, and Enter accepts
                // it.
                driver.key(VK_DOWN);
                driver.key(VK_RETURN);
            } else {
                driver.key(VK_ESCAPE);
            }
            driver.run_until_idle();
            // Passes on the program's own result, so 52 or 53 points to a check made after the
            // chooser closed, and 4 to a program that never finished.
            return driver.finished() ? driver.exit_code() : 4;
        });
        EXPECT_EQ(status, 0) << (pick == Pick::Second ? "second" : "cancel");
    }
}

}  // namespace
