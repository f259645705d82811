// Message maps: a class says which window messages and control clicks it
// handles, in a table beside its code; everything else goes on to its base
// class's table and finally to the platform's default processing.
//
// Each entry unpacks the message's parameters for its handler, as the platform's
// own message crackers do, so handlers take typed arguments. The tables are
// static and read-only; dispatch happens on the window's thread.
#pragma once

#include "framework/afx.h"

// The handler pointer below names the class before it is defined.
class CCmdTarget;

// One row of a class's table. Rows are tried in order and the first match ends the search, so a
// second row for the same message, id and code is never reached.
struct AFX_MSGMAP_ENTRY
{
    // Compared first; for anything but WM_COMMAND it decides alone, and the two fields below stay
    // 0.
    UINT nMessage;
    UINT nCode; // WM_COMMAND only: the notification code
    UINT nID;   // WM_COMMAND only: the control or command id
    // A plain function pointer, which the lambda of AFX_MSG_HANDLER converts to because it
    // captures nothing. Null marks the end of the table, so a real row must have a handler.
    LRESULT (*pfnHandler)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
};

// One class's rows and the link to its base's. OnWndMsg follows the links upwards until a handler
// is found or the link is null.
struct AFX_MSGMAP
{
    // A function, since each table is a static local that can be reached only by calling the
    // function around it. Null in CCmdTarget's own map, which ends the walk.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries; // ends with an entry whose handler is null
};

// The root of the classes with message maps. Handlers receive a CCmdTarget* and cast it down with
// static_cast, which does not compile if this class is a virtual base.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // Runs the handler that this object's tables give for the message. FALSE
    // when no table handles it.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    // Static, so that a derived class's map can link to exactly this class's table without an
    // object.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual, so that dispatch starts at the object's real class. A class that declares no map
    // inherits this and starts at its nearest base's table.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Goes inside the class and leaves the access at protected, so members after it need their own
// specifier. The class must derive from CCmdTarget for the override, and needs one
// BEGIN_MESSAGE_MAP block in a source file to define both functions.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

// Defines both functions and stops inside the array's initializer, so only rows and
// END_MESSAGE_MAP may follow. ThisClass is the type the rows' lambdas cast to; a map without rows
// leaves it unused, hence the attribute. TheBaseClass is kept for the link made at the end.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                              \
    {                                                                                              \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                \
    {                                                                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        typedef baseClass TheBaseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Adds the row with the null handler, without which the search would run off the array; it also
// keeps a map with no other rows from being an empty array. With B derived from A and A from
// CCmdTarget, the link set here makes the walk go B, A, CCmdTarget.
#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, 0, 0, nullptr                                                                           \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]};          \
    return &messageMap;                                                                            \
    }

// The handler of a table entry: unpacks wParam and lParam for the member call.
#define AFX_MSG_HANDLER(call)                                                                      \
    [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT                               \
    {                                                                                              \
        (void)wParam;                                                                              \
        (void)lParam;                                                                              \
        ThisClass* pThis = static_cast<ThisClass*>(pTarget);                                       \
        call;                                                                                      \
    }

// Matches notification code 0, which a menu choice carries. The handler takes no arguments, and
// the message's result is 0 whatever it does.
#define ON_COMMAND(id, memberFxn)                                                                  \
    {                                                                                              \
        WM_COMMAND, 0, (UINT)(id), AFX_MSG_HANDLER((pThis->*(memberFxn))(); return 0)              \
    }                                                                                              \
    ,
// BN_CLICKED is 0, so this makes the same row as ON_COMMAND: given both for one id, the earlier in
// the table wins.
#define ON_BN_CLICKED(id, memberFxn)                                                               \
    {                                                                                              \
        WM_COMMAND, BN_CLICKED, (UINT)(id), AFX_MSG_HANDLER((pThis->*(memberFxn))(); return 0)     \
    }                                                                                              \
    ,
// STN_CLICKED is 0 as well. A static control sends it only when it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn)                                                              \
    {                                                                                              \
        WM_COMMAND, STN_CLICKED, (UINT)(id), AFX_MSG_HANDLER((pThis->*(memberFxn))(); return 0)    \
    }                                                                                              \
    ,

// A message the program defines for itself: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                             \
    {(UINT)(message), 0, 0, AFX_MSG_HANDLER(return (pThis->*(memberFxn))(wParam, lParam))},

// The row matches every system command, so the handler itself must pass on those it does not
// treat. The system uses the low four bits of wParam, so mask with 0xFFF0 before comparing with an
// SC_ value.
#define ON_WM_SYSCOMMAND()                                                                         \
    {                                                                                              \
        WM_SYSCOMMAND, 0, 0,                                                                       \
            AFX_MSG_HANDLER(pThis->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0)      \
    }                                                                                              \
    ,
// The handler must validate the update region, as BeginPaint does, or the system keeps sending
// WM_PAINT.
#define ON_WM_PAINT()                                                                              \
    {                                                                                              \
        WM_PAINT, 0, 0, AFX_MSG_HANDLER(pThis->OnPaint(); return 0)                                \
    }                                                                                              \
    ,
// The other ON_WM_ rows give 0; here the handler's icon handle is itself the message's result.
#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON, 0, 0,                                                                       \
     AFX_MSG_HANDLER(return reinterpret_cast<LRESULT>(pThis->OnQueryDragIcon()))},
// lParam packs the new client size: 0x01E00280 gives width 0x280 = 640 and height 0x1E0 = 480.
// wParam says what kind of resize it was.
#define ON_WM_SIZE()                                                                               \
    {                                                                                              \
        WM_SIZE, 0, 0,                                                                             \
            AFX_MSG_HANDLER(                                                                       \
                pThis->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));          \
                return 0)                                                                          \
    }                                                                                              \
    ,
// The structure belongs to the sender and is changed in place, which is how the limits get back;
// do not keep the pointer. The message can come while the window is still being created, before
// its controls exist.
#define ON_WM_GETMINMAXINFO()                                                                      \
    {                                                                                              \
        WM_GETMINMAXINFO, 0, 0,                                                                    \
            AFX_MSG_HANDLER(pThis->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));         \
                            return 0)                                                              \
    }                                                                                              \
    ,
// The handler owns the drop handle from here and must release it with DragFinish; the row does
// not.
#define ON_WM_DROPFILES()                                                                          \
    {                                                                                              \
        WM_DROPFILES, 0, 0,                                                                        \
            AFX_MSG_HANDLER(pThis->OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0)         \
    }                                                                                              \
    ,
