// The application: start-up queues the command line's paths into the main
// dialog and runs it; when it closes, the program ends.
#pragma once

#include "framework/app.h"

#include <string>

class CKelomd5App : public CWinApp
{
public:
    CKelomd5App() = default;
    ~CKelomd5App() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern std::string g_strTitle; // the product title; set by the main dialog
extern CKelomd5App theApp;
