#include "ui/kelomd5_dlg.h"

#include "framework/app.h"
#include "framework/gdi.h"
#include "framework/shell.h"
#include "framework/thread.h"
#include "hashing/result_line.h"
#include "res/resource.h"
#include "res/version.h"
#include "res/web_links.h"
#include "ui/about_dlg.h"
#include "ui/title.h"

#include <cstdlib>
#include <utility>

namespace
{
const char kProductTitle[] = KELOMD5_TITLE;
// The pane's own default, 32,767 characters, would drop result lines a few
// hundred files into a job.
const long kResultTextLimit = 0x7FFFFFFF;
} // namespace

BEGIN_MESSAGE_MAP(CKelomd5Dlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_DROPFILES()
ON_STN_CLICKED(IDC_GAME_ICON, &CKelomd5Dlg::OnGameIconClicked)
ON_BN_CLICKED(IDC_EXIT, &CKelomd5Dlg::OnExit)
ON_BN_CLICKED(IDC_COPY, &CKelomd5Dlg::OnCopy)
ON_MESSAGE(WM_RESULT_SHOWN, &CKelomd5Dlg::OnResultShown)
END_MESSAGE_MAP()

CKelomd5Dlg::CKelomd5Dlg(CWnd* pParent)
    : CDialog(IDD_MAIN_DIALOG, pParent), m_pWorker(std::make_shared<CHashWorker>(GetWindowOps())),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME))
{
}

CKelomd5Dlg::~CKelomd5Dlg()
{
    // Closing never waits for a job: the worker drops what is queued and stops
    // at its next chunk, and the channel already ignores it.
    m_pWorker->Abandon();
}

void CKelomd5Dlg::EnqueuePath(const char* pszPath)
{
    m_pWorker->EnqueuePath(pszPath);
}

void CKelomd5Dlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RESULT_EDIT, m_ctlResult);
    DDX_Control(pDX, IDC_EXIT, m_btnExit);
    DDX_Control(pDX, IDC_COPY, m_btnCopy);
    DDX_Control(pDX, IDC_PROGRESS, m_ctlProgress);
    DDX_Control(pDX, IDC_CURRENT_FILE, m_ctlCurrentFile);
    DDX_Control(pDX, IDC_GAME_LABEL, m_ctlGameLabel);
    DDX_Control(pDX, IDC_GAME_ICON, m_ctlGameIcon);
}

BOOL CKelomd5Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    g_strTitle = kProductTitle;

    if (CMenu* pSysMenu = GetSystemMenu(FALSE))
    {
        // The checks and the saving in a group of their own, so the menu still
        // ends with the About item after its separator.
        bool bSeparated = false;
        for (const auto& [nID, nText] : {std::pair{IDM_CHECK_CLIPBOARD, IDS_CHECK_CLIPBOARD},
                                         std::pair{IDM_CHECK_FILE, IDS_CHECK_FILE},
                                         std::pair{IDM_SAVE_RESULTS, IDS_SAVE_RESULTS}})
        {
            const std::string strText = AfxLoadString(nText);
            if (strText.empty())
                continue;
            if (!std::exchange(bSeparated, true))
                pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, nID, strText.c_str());
        }
        std::string strAboutMenu = AfxLoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty())
        {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // Its first operation on the window waits until this initialisation is over.
    std::shared_ptr<CHashWorker> pWorker = m_pWorker;
    AfxBeginThread([pWorker] { HashWorkerProc(pWorker); });

    // "FixedSye" as the program has always named it, no typo of ours: the
    // system substitutes its nearest font, as it always has.
    m_fontResult.CreatePointFont(100, "FixedSye");
    m_ctlResult.SetFont(&m_fontResult);

    m_ctlResult.SetBackgroundColor(FALSE, GetSysColor(COLOR_BTNFACE));
    m_ctlResult.LimitText(kResultTextLimit);

    m_layout.SetOwner(this);
    RECT rcClient = {0, 0, 0, 0};
    GetClientRect(&rcClient);
    m_layout.Init(&rcClient);
    m_layout.AddControl(&m_ctlResult, 1.0f, 1.0f, ANCHOR_BOTTOM_LEFT);
    m_layout.AddControl(&m_ctlProgress, 1.0f, 0.0f, ANCHOR_TOP_LEFT);
    m_layout.AddControl(&m_ctlCurrentFile, 1.0f, 0.0f, ANCHOR_TOP_RIGHT);
    m_layout.AddControl(&m_btnCopy, 0.0f, 0.0f, ANCHOR_BOTTOM_RIGHT);
    m_layout.AddControl(&m_btnExit, 0.0f, 0.0f, ANCHOR_BOTTOM_RIGHT);
    m_layout.AddControl(&m_ctlGameLabel, 0.0f, 0.0f, ANCHOR_TOP_RIGHT);
    m_layout.AddControl(&m_ctlGameIcon, 0.0f, 0.0f, ANCHOR_TOP_RIGHT);

    m_ctlCurrentFile.SetSel(0, -1);
    m_ctlCurrentFile.ScrollCaret();
    m_ctlCurrentFile.ReplaceSel("", FALSE);

    m_ctlResult.ReplaceSel(kIdeographicSpace, FALSE);
    SetDlgItemText(IDC_RESULT_EDIT, "");

    m_nCopyState = STATE_NOTHING_HASHED;
    return TRUE;
}

void CKelomd5Dlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The system keeps the low four bits of its command ids for itself.
    switch (nID & 0xFFF0)
    {
    case IDM_ABOUTBOX:
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        break;
    }
    case IDM_CHECK_CLIPBOARD:
        OnCheckClipboard();
        break;
    case IDM_CHECK_FILE:
        OnCheckFile();
        break;
    case IDM_SAVE_RESULTS:
        OnSaveResults();
        break;
    case SC_CLOSE:
        ConfirmExit();
        break;
    default:
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CKelomd5Dlg::OnPaint()
{
    if (!IsIconic())
    {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    // The icon, centred in the client rectangle.
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CKelomd5Dlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CKelomd5Dlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    m_layout.OnSize(nType, cx, cy);
}

void CKelomd5Dlg::OnGetMinMaxInfo(MINMAXINFO* pInfo)
{
    m_layout.OnGetMinMaxInfo(pInfo);
}

void CKelomd5Dlg::OnDropFiles(HDROP hDropInfo)
{
    UINT nCount = AfxDragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < nCount; ++i)
    {
        UINT nLength = AfxDragQueryFile(hDropInfo, i, nullptr, 0);
        char* pszPath = static_cast<char*>(malloc(nLength + 1));
        if (!pszPath)
            continue;
        AfxDragQueryFile(hDropInfo, i, pszPath, nLength + 1);
        EnqueuePath(pszPath);
        free(pszPath);
    }
    AfxDragFinish(hDropInfo);
}

void CKelomd5Dlg::OnGameIconClicked()
{
    AfxShellExecute(nullptr, "open", KELOMD5_GAME_SITE, nullptr, nullptr, SW_SHOW);
}
